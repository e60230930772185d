// SPDX-License-Identifier: MIT
// Test cgroups, their busy processes, and reading pressure figures back.
#include "tests/e2e/cgroup_support.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "pressure/cgroup_lookup.h"

namespace {

// The highest CPU this process may run on.
std::size_t last_allowed_cpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  std::size_t last = 0;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) last = cpu;
  return last;
}

// Joins the cgroup whose cgroup.procs is `procs` (none when empty), then spins on `cpu`.
[[noreturn]] void spin_inside(const std::string& procs, std::size_t cpu) {
  if (!procs.empty()) {
    const std::string pid = std::to_string(getpid());
    const int fd = open(procs.c_str(), O_WRONLY);
    // Runs in a forked copy of the test process, so it leaves through _exit: a plain exit would
    // run the parent's exit handlers and flush its buffered output a second time.
    if (fd < 0 || write(fd, pid.c_str(), pid.size()) < 0) _exit(1);
    close(fd);
  }
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
  // The volatile counter gives the endless loop a side effect, so the compiler has to keep it
  // running.
  for (volatile unsigned long n = 0;; n = n + 1) {
  }
}

}  // namespace

TestCgroup::TestCgroup() {
  const std::string mount = cgroup2_mount_point(file_text("/proc/self/mountinfo"));
  if (mount.empty()) {
    why_not_ = "no cgroup2 file system is mounted";
    return;
  }
  // Process id plus counter keeps names apart between test processes and within one: process 41
  // makes stallviz-test-41-1, then stallviz-test-41-2.
  static int made = 0;
  const std::string name =
      "stallviz-test-" + std::to_string(getpid()) + "-" + std::to_string(++made);
  const std::string path = mount + "/" + name;
  if (mkdir(path.c_str(), 0755) != 0) {
    why_not_ = "cannot make a cgroup at " + path + ": " + std::strerror(errno);
    return;
  }
  // Set only once mkdir has succeeded, so ready() stays false after a failure and remove() leaves
  // alone a directory this object did not make.
  path_ = path;
  name_ = name;
}

TestCgroup::TestCgroup(const TestCgroup& parent, const std::string& name) {
  if (!parent.ready()) {
    why_not_ = parent.why_not();
    return;
  }
  const std::string path = parent.path() + "/" + name;
  if (mkdir(path.c_str(), 0755) != 0) {
    why_not_ = "cannot make a cgroup at " + path + ": " + std::strerror(errno);
    return;
  }
  path_ = path;
  name_ = parent.name() + "/" + name;
}

TestCgroup::~TestCgroup() { remove(); }

void TestCgroup::start_spinners(int count) { start_spinners(count, last_allowed_cpu()); }

void TestCgroup::start_spinners(int count, std::size_t cpu) {
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) spin_inside(path_ + "/cgroup.procs", cpu);
    // A failed fork gives -1, which must not be stored: kill(-1, SIGKILL) would signal every
    // process the test may signal.
    if (pid > 0) spinners_.push_back(pid);
  }
}

void TestCgroup::stop_spinners() {
  // All are killed before the first wait, so they end together. Clearing the list afterwards keeps
  // a later call from signalling process ids that may have been reused.
  for (pid_t pid : spinners_) kill(pid, SIGKILL);
  for (pid_t pid : spinners_) waitpid(pid, nullptr, 0);
  spinners_.clear();
}

bool TestCgroup::write(const std::string& file, const std::string& text) {
  std::ofstream out(path_ + "/" + file);
  out << text;
  // A control file's refusal shows up only when the buffered text reaches the kernel, so the flush
  // has to come before the stream state is read.
  out.flush();
  return static_cast<bool>(out);
}

bool TestCgroup::remove() {
  // The kernel refuses to remove a cgroup that still has live processes, so the spinners go first.
  stop_spinners();
  if (path_.empty()) return true;
  // A killed process leaves its cgroup a moment after it has been reaped.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Already gone counts as removed. Any other error is retried, 100 times 20 ms apart, so about
    // two seconds before giving up.
    if (rmdir(path_.c_str()) == 0 || errno == ENOENT) {
      // Kept for make_again(), and copied before path_ is cleared; the empty path_ makes the
      // destructor's remove() do nothing more.
      removed_path_ = path_;
      path_.clear();
      return true;
    }
    usleep(20000);
  }
  return false;
}

bool TestCgroup::make_again() {
  if (removed_path_.empty() || mkdir(removed_path_.c_str(), 0755) != 0) return false;
  path_ = removed_path_;
  return true;
}

Spinner::Spinner(std::size_t cpu) {
  pid_ = fork();
  // With no procs file it stays in the cgroup it inherited from the test process.
  if (pid_ == 0) spin_inside("", cpu);
}

Spinner::~Spinner() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

namespace {

// The idle ticks of every CPU, by number, from /proc/stat's "cpuN" lines.
std::vector<unsigned long long> idle_ticks() {
  std::vector<unsigned long long> idle;
  std::istringstream stat(file_text("/proc/stat"));
  for (std::string line; std::getline(stat, line);) {
    unsigned cpu = 0;
    unsigned long long user = 0, nice = 0, system = 0, idle_now = 0;
    if (std::sscanf(line.c_str(), "cpu%u %llu %llu %llu %llu", &cpu, &user, &nice, &system,
                    &idle_now) != 5)
      continue;
    if (idle.size() <= cpu) idle.resize(cpu + 1);
    idle[cpu] = idle_now;
  }
  return idle;
}

}  // namespace

std::size_t quietest_allowed_cpu(double seconds, double* idle_share) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // On this path idle_share is left unwritten, so callers should initialise it.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return last_allowed_cpu();
  const std::vector<unsigned long long> before = idle_ticks();
  usleep(static_cast<useconds_t>(seconds * 1e6));
  const std::vector<unsigned long long> after = idle_ticks();
  std::size_t quietest = last_allowed_cpu();
  unsigned long long most_idle = 0;
  for (std::size_t cpu = 0; cpu < after.size() && cpu < before.size(); ++cpu) {
    // A tie passes, so the higher number wins: idle gains of 40, 48 and 48 ticks choose CPU 2.
    if (!CPU_ISSET(cpu, &set) || after[cpu] - before[cpu] < most_idle) continue;
    most_idle = after[cpu] - before[cpu];
    quietest = cpu;
  }
  // At 100 ticks a second, 45 idle ticks over 0.5 s give 45 / 50 = 0.9.
  if (idle_share)
    *idle_share =
        static_cast<double>(most_idle) / (seconds * static_cast<double>(sysconf(_SC_CLK_TCK)));
  return quietest;
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

double machine_cpu_some_avg10() {
  double value = -1;
  std::sscanf(file_text("/proc/pressure/cpu").c_str(), "some avg10=%lf", &value);
  return value;
}

double cpu_of_sample_line(const std::string& line) {
  double t = 0;
  double cpu = -1;
  char percent = 0;
  // Takes the first figure after the time, so cpu must be the first column; the percent sign is
  // required, which turns away other lines that merely start with two numbers.
  if (std::sscanf(line.c_str(), "%lf %lf%c", &t, &cpu, &percent) != 3 || percent != '%') return -1;
  return cpu;
}
