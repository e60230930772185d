// SPDX-License-Identifier: MIT
// The background worker that cannot be started (a cgroup allowing one task, as a container at
// its pids.max is): the run ends with the reason and status 2 before its window shows, and a
// log is neither created nor changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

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
