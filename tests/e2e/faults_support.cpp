// SPDX-License-Identifier: MIT
// Private X servers, CSV inspection and read-only folders for the fault-injection tests.
#include "tests/e2e/faults_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/psi_namespace.h"

namespace {

// Returns the child's pid, or -1 when fork fails. A command that cannot be executed shows only
// later, as exit status 127. Pass -1 as `keep_fd` to hand nothing over, and an empty `display` to
// let the child inherit DISPLAY.
pid_t spawn(const std::vector<std::string>& argv, int keep_fd, const std::string& display) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(devnull, 2);
  // The child finds the descriptor at the fixed number 3, which is what the Xvfb command line
  // names after -displayfd.
  if (keep_fd >= 0) dup2(keep_fd, 3);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // _exit, since exit would run the test process's exit handlers and flush its copied stdio
  // buffers a second time.
  _exit(127);
}

// Reaps the child as well, so no zombie stays behind. Resetting pid to -1 makes a second call do
// nothing, which lets the destructor follow kill_now(). The guard matters because kill() takes 0
// and negative values as process groups or every process.
void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// The mount point of the pids controller's hierarchy; "" when there is none.
std::string pids_hierarchy() {
  for (const std::string& line : lines_of(read_file("/proc/self/mountinfo"))) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    const std::string fields = line.substr(0, dash);
    const std::string tail = line.substr(dash + 3);
    std::size_t from = 0;
    // Skips four space-separated fields to reach the fifth, the mount point: in "36 25 0:31 /
    // /sys/fs/cgroup/pids rw", `from` ends at the "/sys" field.
    for (int i = 0; i < 4; ++i) from = fields.find(' ', from) + 1;
    const std::string point = fields.substr(from, fields.find(' ', from) - from);
    // A v1 hierarchy names its controllers in the mount options, as in "cgroup cgroup rw,pids".
    // The space after "cgroup" keeps cgroup2 lines out.
    const bool v1_pids =
        tail.compare(0, 7, "cgroup ") == 0 &&
        (tail.find(",pids") != std::string::npos || tail.find(" pids") != std::string::npos);
    // In v2 a child cgroup has a pids.max only if its parent lists pids in cgroup.subtree_control.
    const bool v2_pids =
        tail.compare(0, 8, "cgroup2 ") == 0 &&
        read_file(point + "/cgroup.subtree_control").find("pids") != std::string::npos;
    if (v1_pids || v2_pids) return point;
  }
  return "";
}

// Reads the display number Xvfb writes to its -displayfd once it accepts clients.
std::string read_display_number(int fd) {
  std::string text;
  // Waits at most about ten seconds (100 polls of 100 ms). The number may arrive in pieces, so
  // only the newline proves it complete: "99\n" becomes ":99".
  for (int i = 0; i < 100 && text.find('\n') == std::string::npos; ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (text.find('\n') == std::string::npos) return "";
  return ":" + text.substr(0, text.find('\n'));
}

}  // namespace

PrivateXvfb::PrivateXvfb(int depth, const std::string& size) {
  int fds[2];
  if (pipe(fds) != 0) return;
  server_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", size + "x" + std::to_string(depth),
                   "-nolisten", "tcp", "-noreset"},
                  fds[1], "");
  // The parent's write end must go before the read; otherwise a server that dies early would never
  // produce end of file, and the wait would last its full length.
  close(fds[1]);
  display_ = read_display_number(fds[0]);
  close(fds[0]);
}

PrivateXvfb::~PrivateXvfb() {
  stop(wm_);
  stop(server_);
  if (!twmrc_.empty()) std::remove(twmrc_.c_str());
}

void PrivateXvfb::kill_now() { stop(server_); }

bool PrivateXvfb::start_twm() {
  char path[] = "/tmp/stallviz-twmrc-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  const char config[] = "RandomPlacement\nNoGrabServer\n";
  bool written = write(fd, config, sizeof config - 1) == static_cast<ssize_t>(sizeof config - 1);
  close(fd);
  // Recorded before the write is judged, so the destructor removes the file even after a failed
  // write.
  twmrc_ = path;
  if (!written) return false;
  wm_ = spawn({"twm", "-f", twmrc_}, -1, display_);
  sleep_seconds(0.5);  // twm selects SubstructureRedirect on the root before the program maps
  // With WNOHANG, 0 means twm is still running; if it has already exited, its pid comes back
  // instead.
  return waitpid(wm_, nullptr, WNOHANG) == 0;
}

OneTaskCgroup::OneTaskCgroup() {
  const std::string hierarchy = pids_hierarchy();
  if (hierarchy.empty()) {
    why_not_ = "no pids controller to limit a cgroup with";
    return;
  }
  static int made = 0;
  // The pid separates concurrent test processes, the counter several cgroups within one.
  const std::string path =
      hierarchy + "/stallviz-one-task-" + std::to_string(getpid()) + "-" + std::to_string(++made);
  if (mkdir(path.c_str(), 0755) != 0) {
    why_not_ = "cannot make a cgroup at " + path + ": " + std::strerror(errno);
    return;
  }
  // Set only once the directory exists, so the destructor removes nothing it did not make. It
  // stays set if the limit below fails, and the directory is still removed.
  path_ = path;
  write_file(path_ + "/pids.max", "1\n");
  if (read_file(path_ + "/pids.max") != "1\n") why_not_ = "cannot set pids.max of " + path_;
}

// The program has ended when the test is done; its cgroup empties a moment after.
OneTaskCgroup::~OneTaskCgroup() {
  // rmdir fails while a task remains in the cgroup, so it is retried for about two seconds.
  for (int attempt = 0; attempt < 100 && !path_.empty() && rmdir(path_.c_str()) != 0; ++attempt)
    usleep(20000);
}

std::vector<std::string> OneTaskCgroup::inside(const std::vector<std::string>& argv) const {
  // The shell moves itself into the cgroup, then exec turns it into the command. Running the
  // command as a child would need a second task, which pids.max forbids.
  std::vector<std::string> command = {"sh", "-c", "echo $$ > \"$0/cgroup.procs\" && exec \"$@\"",
                                      path_};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

DisplayOverride::DisplayOverride(const std::string& display) {
  const char* old = std::getenv("DISPLAY");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  saved_ = old ? old : "";
  setenv("DISPLAY", display.c_str(), 1);
}

DisplayOverride::~DisplayOverride() { setenv("DISPLAY", saved_.c_str(), 1); }

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  // Advancing by one rather than by the needle's length finds overlaps: "aa" occurs twice in
  // "aaa".
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    ++n;
  return n;
}

std::vector<std::string> with_read_only_folder(const std::string& folder,
                                               const std::vector<std::string>& argv) {
  // The folder is first bound over itself because only a mount point can be remounted read-only.
  // Without root, -r maps the user to root in a new user namespace, which permits the mounts.
  std::vector<std::string> command = {"unshare", geteuid() == 0 ? "-m" : "-rm", "sh", "-c",
                                      "mount --bind \"$0\" \"$0\" && "
                                      "mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                                      folder};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

std::vector<std::string> with_small_tmpfs(const std::string& folder, int kilobytes,
                                          const std::vector<std::string>& argv) {
  // No exec here: the shell must outlive the command to copy the files out before the tmpfs
  // vanishes with its namespace. The copy lands beside the mount, on the ordinary filesystem. The
  // command's own status is passed on, while 125 marks a failed mount.
  std::vector<std::string> command = {
      "unshare",
      geteuid() == 0 ? "-m" : "-rm",
      "sh",
      "-c",
      "mount -t tmpfs -o size=" + std::to_string(kilobytes) +
          "k tmpfs \"$0\" || exit 125; "
          "\"$@\"; status=$?; mkdir -p \"$0.after\" && cp -a \"$0/.\" \"$0.after/\"; "
          "exit $status",
      folder};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

std::string inside_folder(pid_t wrapper, const std::string& folder) {
  // /proc/PID/root shows the filesystem as that process sees it, its private mounts included.
  // `folder` must be absolute, as it is appended directly.
  return "/proc/" + std::to_string(wrapper) + "/root" + folder;
}

bool small_tmpfs_available(std::string* why) {
  // -1 means not yet probed, then 0 or 1; the probe runs once and later calls reuse its answer and
  // reason.
  static int state = -1;
  static std::string reason;
  if (state < 0) {
    std::string folder = make_temp_dir("tmpfs-probe");
    ProcessSpec invocation;
    invocation.argv = with_small_tmpfs(folder, 64, {"true"});
    invocation.timeout_seconds = 10;
    ProcessResult result = run_process(invocation);
    state = result.exit_code == 0;
    if (!state) reason = "cannot mount a tmpfs in a private mount namespace: " + result.err;
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(folder + ".after");
  }
  if (why) *why = reason;
  return state == 1;
}

std::vector<std::string> with_redirection(const std::string& redirection,
                                          const std::vector<std::string>& argv) {
  // The redirection is part of the script so that the shell parses it, while argv travels as
  // parameters and needs no quoting.
  std::vector<std::string> command = {"sh", "-c", "exec \"$0\" \"$@\" " + redirection};
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

bool is_whole_row(const std::string& line) {
  // A 9 stands for any digit; every other character must match exactly.
  static const std::string shape = "9999-99-99T99:99:99Z,stallviz,";
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == '9' ? !digit : line[i] != shape[i]) return false;
  }
  const std::string event = event_of(line);
  // Five commas make six columns. The cells themselves are not checked, so a shutdown row ending
  // in ",,," passes.
  return (event == "sample" || event == "shutdown") &&
         std::count(line.begin(), line.end(), ',') == 5;
}

void expect_whole_log(const std::vector<std::string>& lines, int shutdown_rows) {
  // Ends this function early, as lines[0] and lines.back() need a non-empty log; the calling test
  // carries on.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10");
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_TRUE(is_whole_row(lines[i])) << "line " << i << ": " << lines[i];
  EXPECT_EQ(count_events(lines, "shutdown"), shutdown_rows);
  EXPECT_EQ(event_of(lines.back()), "shutdown") << lines.back();
}

std::vector<std::string> program(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {stallviz_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
