// SPDX-License-Identifier: MIT
// The background worker against its edges: an interval below the clock's resolution, and the
// window closed just as the screenshot falls due.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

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

// The close request comes around the moment the capture is due: the main thread closes the
// display only once no capture runs, and no capture starts after. Either the screenshot was
// written or the run ended without it; never a crash, a hang or an X error.
TEST_F(Worker, WindowClosedAsTheScreenshotFallsDueEndsCleanly) {
  const std::string shot = dir + "/shot.png";
  for (int run = 0; run < 20; ++run) {
    const double close_at = 1.9 + 0.01 * run;
    SCOPED_TRACE("close at " + std::to_string(close_at) + " s");
    std::remove(shot.c_str());
    const auto start = std::chrono::steady_clock::now();
    AppSession app({"--screenshot", shot});
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    std::this_thread::sleep_until(start + std::chrono::duration<double>(close_at));
    app.close_window();
    ProcessResult result = app.finish(10);
    ASSERT_FALSE(result.timed_out) << "hung at the close";
    EXPECT_EQ(result.signal, 0) << result.err;
    EXPECT_EQ(result.exit_code, 0) << result.err;
    if (result.err.empty()) continue;
    EXPECT_EQ(result.err, "screenshot written to " + shot + "\n");
    EXPECT_TRUE(file_exists(shot));
  }
}
