// SPDX-License-Identifier: MIT
// The background worker against its edges: an interval below the clock's resolution, and the
// window closed just before the screenshot falls due and while it is taken.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

class Worker : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir = make_temp_dir("faults-worker");
};

}  // namespace

// Every wait lasts at least a millisecond, so no wall-clock second holds more than a thousand
// rows (and the one the second began with); the rows stay whole and the close is answered.
TEST_F(Worker, IntervalBelowTheClockResolutionWritesNoBurst) {
  const std::string log = dir + "/log.csv";
  AppSession app({"--logging", log, "--interval", "1e-300"});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  sleep_seconds(1.5);
  app.close_window();
  ProcessResult result = app.finish(20);
  ASSERT_FALSE(result.timed_out) << "the close request was not answered";
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> lines = read_lines(log);
  expect_whole_log(lines);
  std::map<std::string, int> rows_per_second;
  for (std::size_t i = 1; i < lines.size(); ++i) ++rows_per_second[lines[i].substr(0, 20)];
  for (const auto& [second, rows] : rows_per_second) EXPECT_LE(rows, 1001) << second;
}

namespace {

// Calls of the program held at a hand-off with the test (tests/support/call_handoff.cpp), so
// that the close request comes at a chosen point of the worker's course, however fast or slow
// the machine is.
class Handoff {
 public:
  Handoff(std::string dir, std::string holds) : dir_(std::move(dir)), holds_(std::move(holds)) {}

  std::vector<std::pair<std::string, std::string>> environment() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A sanitizer's runtime otherwise insists on coming first among the libraries.
    std::string asan_options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    return {{"LD_PRELOAD", CALL_HANDOFF},
            {"STALLVIZ_TEST_HANDOFF", dir_},
            {"STALLVIZ_TEST_HOLD", holds_},
            {"ASAN_OPTIONS", asan_options}};
  }
  bool reached(const std::string& call) const { return file_exists(path(call, "reached")); }
  // The thread that made the call; 0 before it came.
  pid_t thread_of(const std::string& call) const {
    std::ifstream reached(path(call, "reached"));
    pid_t thread = 0;
    reached >> thread;
    return thread;
  }
  bool wait_until_reached(const std::string& call) const {
    return wait_until([&] { return reached(call); });
  }
  void let_go(const std::string& call) const { std::ofstream(path(call, "go")).put('\n'); }

  static bool wait_until(const std::function<bool()>& condition) {
    for (int i = 0; i < 400; ++i) {
      if (condition()) return true;
      sleep_seconds(0.05);
    }
    return false;
  }

 private:
  std::string path(const std::string& call, const char* suffix) const {
    return dir_ + "/" + call + "." + suffix;
  }
  std::string dir_;
  std::string holds_;
};

bool thread_runs(pid_t process, pid_t thread) {
  return std::filesystem::exists("/proc/" + std::to_string(process) + "/task/" +
                                 std::to_string(thread));
}

}  // namespace

// The worker is held in its wait for the settle point while the window is closed: the main
// thread releases the display before it closes it, and the worker, once its settle point has
// come, starts no capture and ends. The run ends as an ordinary close.
TEST_F(Worker, WindowClosedBeforeTheSettlePointTakesNoScreenshot) {
  const std::string shot = dir + "/shot.png";
  Handoff handoff(dir, "poll XCloseDisplay");
  AppSession app({"--screenshot", shot}, "", handoff.environment());
  ASSERT_TRUE(handoff.wait_until_reached("poll")) << app.process().err();
  const pid_t worker = handoff.thread_of("poll");
  ASSERT_NE(worker, 0);
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  app.close_window();
  ASSERT_TRUE(handoff.wait_until_reached("XCloseDisplay")) << app.process().err();
  handoff.let_go("poll");
  const pid_t pid = app.process().pid();
  EXPECT_TRUE(Handoff::wait_until([&] { return !thread_runs(pid, worker); }))
      << "the worker did not end after its settle point";
  EXPECT_FALSE(handoff.reached("XGetImage")) << "a capture started after the display's release";
  handoff.let_go("XCloseDisplay");
  ProcessResult result = app.finish(20);
  ASSERT_FALSE(result.timed_out) << "hung at the close";
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(file_exists(shot));
}

// The close request reaches the program while the worker captures the window: the capture and
// its report come first, and the worker ends the process as after any screenshot; the main
// thread never closes the display under it.
TEST_F(Worker, WindowClosedDuringTheCaptureWaitsForItsReport) {
  const std::string shot = dir + "/shot.png";
  Handoff handoff(dir, "XGetImage");
  AppSession app({"--screenshot", shot}, "", handoff.environment());
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  ASSERT_TRUE(handoff.wait_until_reached("XGetImage")) << app.process().err();
  app.close_window();
  XSync(app.x().display(), False);  // the request is on its way to the program
  handoff.let_go("XGetImage");
  ProcessResult result = app.finish(20);
  ASSERT_FALSE(result.timed_out) << "hung at the close";
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "screenshot written to " + shot + "\n");
  EXPECT_TRUE(file_exists(shot));
  EXPECT_FALSE(handoff.reached("XCloseDisplay")) << "the display was closed during the capture";
}
