// SPDX-License-Identifier: MIT
// STALLVIZ_REPLAY on the real binary: a log the program itself wrote in two runs (on fixture
// pressure files where a private mount namespace is allowed) with a bad row added; a window
// following another program's logging and its rotation; Stop, and Refresh of a log changed or
// gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/app_session.h"
#include "tests/support/csv_lines.h"
#include "tests/support/psi_namespace.h"

namespace {

class ReplayRun : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }

  void SetUp() override { fixture.write_typical(); }

  std::string psi_dir() const { return psi_namespace_available() ? fixture.path() : ""; }

  // One run of the program logging until the log holds `lines` lines, then closed.
  void log_a_run(std::size_t lines) {
    AppSession app({"--logging", log, "--interval", "0.05"}, psi_dir());
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    ASSERT_TRUE(wait_for_lines(log, lines, 10));
    app.close_window();
    ASSERT_EQ(app.finish().exit_code, 0);
  }

  // The program logging in the background until it is sent SIGTERM.
  std::unique_ptr<ChildProcess> start_logging(const std::string& path) {
    ProcessSpec invocation;
    invocation.argv = with_psi_directory(
        fixture.path(), {stallviz_binary(), "--logging", path, "--interval", "0.2"});
    return std::make_unique<ChildProcess>(invocation);
  }

  // A window showing the log; true once it has read it.
  bool show_log(std::unique_ptr<AppSession>& app) {
    app = std::make_unique<AppSession>(
        std::vector<std::string>{}, psi_dir(),
        std::vector<std::pair<std::string, std::string>>{{"STALLVIZ_REPLAY", log}, {"TZ", "UTC0"}});
    return app->wait_for_window() && app->process().wait_for_out("stallviz: log " + log, 10);
  }

  PsiFixture fixture;
  std::string dir = make_temp_dir("replay-e2e");
  std::string log = dir + "/run.csv";
};

// How many console lines of a sample the output holds with `cell` (a console value, "1.25%").
int lines_with(const std::string& out, const std::string& cell) {
  int count = 0;
  for (const std::string& line : lines_of(out))
    count += line.find(cell) != std::string::npos && line.find("stallviz") == std::string::npos;
  return count;
}

bool wait_for_lines_with(ChildProcess& process, const std::string& cell, int count,
                         double timeout_seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (lines_with(process.out(), cell) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    process.pump(0.2);
  }
  return true;
}

// "2024-03-05T17:00:SSZ,stallviz,sample,CPU,2.00,3.00".
std::string row_at(int second, const std::string& cpu) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "2024-03-05T17:00:%02dZ", second);
  return std::string(stamp) + ",stallviz,sample," + cpu + ",2.00,3.00\n";
}

const std::string log_header_line =
    "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10\n";

// "2024-03-05T17:04:09Z" as the status shows it in UTC.
std::string shown_utc(const std::string& row) {
  std::string stamp = row.substr(0, 19);
  stamp[10] = ' ';
  return stamp;
}

TEST_F(ReplayRun, ALogOfTwoRunsIsSummedUpOnceAndItsBadRowCounted) {
  log_a_run(4);
  log_a_run(10);
  std::vector<std::string> samples;
  for (const std::string& line : read_lines(log))
    if (event_of(line) == "sample") samples.push_back(line);
  ASSERT_GE(samples.size(), 6u);
  write_file(log, read_file(log) + "not a row\n");

  AppSession app({}, psi_dir(), {{"STALLVIZ_REPLAY", log}, {"TZ", "UTC0"}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  const std::string status = "stallviz: log " + log + ": " + std::to_string(samples.size()) +
                             " samples, " + shown_utc(samples.front()) + " to " +
                             shown_utc(samples.back()) + "\n";
  const std::string skipped = "stallviz: log " + log + ": skipped 1 row that is not a sample\n";
  EXPECT_TRUE(app.process().wait_for_out(status, 10)) << app.process().out();
  EXPECT_TRUE(app.process().wait_for_err(skipped, 10)) << app.process().err();
  app.close_window();
  const ProcessResult result = app.finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out.find(status), result.out.rfind(status));
  EXPECT_EQ(result.err, skipped);
}

// Another stallviz logs into the file while the window follows it; the log is rotated (moved
// away, the logger stopped, a new one started under the name), and the window reads the old
// file to its end and the new one from its start. Each row followed prints its console line.
TEST_F(ReplayRun, AWindowFollowsAnotherProgramLoggingAndARotation) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  log_a_run(3);
  std::unique_ptr<AppSession> app;
  ASSERT_TRUE(show_log(app)) << app->process().err();
  EXPECT_EQ(lines_with(app->process().out(), "1.25%"), 0) << "the rows read at start print none";
  int read_at_start = 0;
  const std::string status = "stallviz: log " + log + ": ";
  const std::string& out = app->process().out();
  ASSERT_EQ(
      std::sscanf(out.c_str() + out.find(status) + status.size(), "%d samples", &read_at_start), 1)
      << out;

  auto first = start_logging(log);
  ASSERT_TRUE(wait_for_lines_with(app->process(), "1.25%", 3, 15)) << app->process().out();
  ASSERT_EQ(std::rename(log.c_str(), (log + ".1").c_str()), 0);
  first->send_signal(SIGTERM);
  EXPECT_EQ(first->wait(10).exit_code, 0);
  fixture.write("cpu", "some avg10=42.00 avg60=0.80 avg300=0.40 total=123456\n");
  auto second = start_logging(log);
  ASSERT_TRUE(wait_for_lines_with(app->process(), "42.00%", 2, 15)) << app->process().out();
  second->send_signal(SIGTERM);
  EXPECT_EQ(second->wait(10).exit_code, 0);

  const int followed = count_events(read_lines(log + ".1"), "sample") - read_at_start;
  EXPECT_EQ(lines_with(app->process().out(), "1.25%"), followed)
      << "every row the first logger wrote, each once";
  app->close_window();
  const ProcessResult result = app->finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
}

// Stop ends the following: a row written then is not shown until Refresh reads the log anew,
// which follows it again. A log that is gone by the next Refresh is said so, and the window
// keeps what it showed and answers on.
TEST_F(ReplayRun, StopStopsFollowingAndRefreshReadsTheLogAnew) {
  write_file(log, log_header_line + row_at(0, "1.00") + row_at(5, "1.00"));
  std::unique_ptr<AppSession> app;
  ASSERT_TRUE(show_log(app)) << app->process().err();
  ChildProcess& process = app->process();
  const Point stop = centre_of_stop();
  app->click(stop.x, stop.y);
  const std::string stopped = "stallviz: log " + log + ": no longer followed\n";
  ASSERT_TRUE(process.wait_for_out(stopped, 10)) << process.out();
  write_file(log, read_file(log) + row_at(10, "7.00"));
  // Past a quiet tick, which would have shown the row had the log still been followed.
  std::this_thread::sleep_for(std::chrono::milliseconds(2600));
  const Point refresh = centre_of_refresh();
  app->click(refresh.x, refresh.y);
  const std::string reread =
      "stallviz: log " + log + ": 3 samples, 2024-03-05 17:00:00 to 2024-03-05 17:00:10\n";
  ASSERT_TRUE(process.wait_for_out(reread, 10)) << process.out();
  EXPECT_EQ(lines_with(process.out(), "7.00%"), 0) << process.out();

  write_file(log, read_file(log) + row_at(15, "8.00"));
  ASSERT_TRUE(wait_for_lines_with(process, "8.00%", 1, 10)) << process.out();
  EXPECT_NE(process.out().find("   15.0        8.00%        2.00%        3.00%\n"),
            std::string::npos)
      << "its time counted from the log's first row";

  std::filesystem::remove(log);
  app->click(refresh.x, refresh.y);
  const std::string gone = "stallviz: log " + log + ": No such file or directory\n";
  EXPECT_TRUE(process.wait_for_err(gone, 10)) << process.err();
  app->close_window();
  const ProcessResult result = app->finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, gone);
}

}  // namespace
