// SPDX-License-Identifier: MIT
// The background worker that cannot be started (a cgroup allowing one task, as a container at
// its pids.max is): the run ends with the reason and status 2 before its window shows, and a
// log is neither created nor changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

// The mount point of the pids controller: a cgroup v1 hierarchy of its own, or the cgroup2
// mount where its root hands the controller down; "" when there is neither.
std::string pids_hierarchy() {
  for (const std::string& line : lines_of(read_file("/proc/self/mountinfo"))) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    const std::string fields = line.substr(0, dash);
    const std::string tail = line.substr(dash + 3);
    std::size_t from = 0;
    for (int i = 0; i < 4; ++i) from = fields.find(' ', from) + 1;
    const std::string point = fields.substr(from, fields.find(' ', from) - from);
    const bool v1_pids =
        tail.compare(0, 7, "cgroup ") == 0 &&
        (tail.find(",pids") != std::string::npos || tail.find(" pids") != std::string::npos);
    const bool v2_pids =
        tail.compare(0, 8, "cgroup2 ") == 0 &&
        read_file(point + "/cgroup.subtree_control").find("pids") != std::string::npos;
    if (v1_pids || v2_pids) return point;
  }
  return "";
}

// A cgroup in which only one task may run: the program's own thread, and no worker beside it.
class OneTaskCgroup {
 public:
  OneTaskCgroup() {
    const std::string hierarchy = pids_hierarchy();
    if (hierarchy.empty()) {
      why_not_ = "no pids controller to limit a cgroup with";
      return;
    }
    const std::string path = hierarchy + "/stallviz-one-task-" + std::to_string(getpid());
    if (mkdir(path.c_str(), 0755) != 0) {
      why_not_ = "cannot make a cgroup at " + path + ": " + std::strerror(errno);
      return;
    }
    path_ = path;
    write_file(path_ + "/pids.max", "1\n");
    if (read_file(path_ + "/pids.max") != "1\n") why_not_ = "cannot set pids.max of " + path_;
  }
  ~OneTaskCgroup() {
    // The program has ended when the test is done; its cgroup empties a moment after.
    for (int attempt = 0; attempt < 100 && !path_.empty() && rmdir(path_.c_str()) != 0; ++attempt)
      usleep(20000);
  }
  OneTaskCgroup(const OneTaskCgroup&) = delete;
  OneTaskCgroup& operator=(const OneTaskCgroup&) = delete;

  bool ready() const { return !path_.empty() && why_not_.empty(); }
  const std::string& why_not() const { return why_not_; }

  // argv run as the one task of the cgroup.
  std::vector<std::string> inside(const std::vector<std::string>& argv) const {
    std::vector<std::string> command = {"sh", "-c", "echo $$ > \"$0/cgroup.procs\" && exec \"$@\"",
                                        path_};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  }

 private:
  std::string path_;
  std::string why_not_;
};

class WorkerStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cgroup.ready()) GTEST_SKIP() << cgroup.why_not();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  OneTaskCgroup cgroup;
  std::string dir = make_temp_dir("faults-worker-start");
};

}  // namespace

TEST_F(WorkerStart, NoWorkerEndsTheRunBeforeTheWindowAndTheLog) {
  const std::string log = dir + "/new.csv";
  const std::string kept = dir + "/kept.csv";
  const std::string kept_text =
      "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10\n"
      "2024-03-05T17:04:09Z,stallviz,sample,0.00,0.12,1.50\n";
  write_file(kept, kept_text);
  const std::string shot = dir + "/shot.png";
  const struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"a new log", {"--logging", log}},
      {"an existing log", {"--logging", kept, "--interval", "0.1"}},
      {"a screenshot", {"--screenshot", shot}},
      {"a screenshot and a log", {"--screenshot", shot, "--logging", log}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessSpec invocation;
    invocation.argv = cgroup.inside(program(c.args));
    // The leak check at exit would need a task of its own, which the cgroup does not allow.
    invocation.set_env = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    invocation.timeout_seconds = 10;
    const ProcessResult result = run_process(invocation);
    ASSERT_FALSE(result.timed_out) << "the run never ended";
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err,
              "error: cannot start the background worker: Resource temporarily unavailable\n");
    EXPECT_EQ(result.out, "") << "the live watch started, so the window was up";
    EXPECT_FALSE(file_exists(log));
    EXPECT_FALSE(file_exists(shot));
    EXPECT_EQ(read_file(kept), kept_text);
  }
}
