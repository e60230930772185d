// SPDX-License-Identifier: MIT
// Standard streams that are closed or never read: the console lines go nowhere or wait, but
// never into the X connection or the log, and never hold the window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

class Streams : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir = make_temp_dir("faults-streams");
  std::string log = dir + "/log.csv";
};

// The console text of one click on "Show example data", read from a run whose output is read.
std::string example_output(const std::string& psi_dir) {
  AppSession app({}, psi_dir);
  if (!app.wait_for_window()) return "";
  app.process().pump(0.2);
  const std::string before = app.process().out();
  Point example = centre_of_example();
  app.click(example.x, example.y);
  app.process().wait_for_out("example: ok", 5);
  app.process().pump(0.2);
  std::string text = app.process().out().substr(before.size());
  app.close_window();
  app.finish(10);
  return text;
}

}  // namespace

// Descriptors closed at start are taken by /dev/null, not by the X connection (which would
// swallow the console lines as requests and hang) or by the log (which would get them as rows).
TEST_F(Streams, ClosedStandardDescriptorsTakeNothingElsesOutput) {
  for (const char* redirection : {">&-", "<&- >&-"}) {
    SCOPED_TRACE(redirection);
    std::remove(log.c_str());
    AppSession app(
        {"--theme", "nord", "--logging", log, "--interval", "0.1"}, "", {},
        [&](const std::vector<std::string>& argv) { return with_redirection(redirection, argv); });
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    sleep_seconds(0.5);
    app.close_window();
    ProcessResult result = app.finish(10);
    ASSERT_FALSE(result.timed_out) << "the close request was not answered";
    EXPECT_EQ(result.exit_code, 0) << result.err;
    expect_whole_log(read_lines(log));
  }
}

// A pipe nobody reads (its buffer shrunk to one page): the window still answers, the lines
// that could not wait are dropped whole and counted, and every line the pipe got is whole.
TEST_F(Streams, PipeNobodyReadsNeverHoldsTheWindow) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  PsiFixture no_pressure;  // one console line at start, then only what the clicks print
  const std::string block = example_output(no_pressure.path());
  ASSERT_FALSE(block.empty());
  std::set<std::string> known_lines = {
      "stallviz: /proc/pressure is not available on this system (kernel < 4.20 or PSI "
      "disabled); no pressure data to graph"};
  for (const std::string& line : lines_of(block)) known_lines.insert(line);

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  fcntl(pipe_ends[1], F_SETPIPE_SZ, 4096);
  const std::string to_pipe = ">&" + std::to_string(pipe_ends[1]);
  AppSession app({}, no_pressure.path(), {}, [&](const std::vector<std::string>& argv) {
    return with_redirection(to_pipe, argv);
  });
  close(pipe_ends[1]);
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  const int clicks = 100;  // about 95 kB: the pipe and the program's buffer both fill
  Point example = centre_of_example();
  for (int i = 0; i < clicks; ++i) app.click(example.x, example.y);
  app.close_window();
  ProcessResult result = app.finish(20);
  ASSERT_FALSE(result.timed_out) << "the close request was not answered";
  EXPECT_EQ(result.exit_code, 0) << result.err;

  std::string received;
  char buffer[8192];
  fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), '\n') << "the last line the pipe got is cut";
  std::vector<std::string> lines = lines_of(received);
  for (const std::string& line : lines) EXPECT_EQ(known_lines.count(line), 1u) << line;

  const std::string prefix = "error: standard output is not read: ";
  ASSERT_EQ(result.err.compare(0, prefix.size(), prefix), 0) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  const long dropped = std::atol(result.err.c_str() + prefix.size());
  EXPECT_EQ(static_cast<long>(lines.size()) + dropped,
            1 + clicks * static_cast<long>(lines_of(block).size()))
      << "every line is either in the pipe or counted";
}

namespace {

constexpr int flood_triggers = 1000;

// 1000 distinct triggers the fixture files refuse: about 100 kB of refusal lines on standard
// error at start, more than the pipe's page and the program's 64 kB buffer together.
std::string flood_of_triggers() {
  std::string value;
  for (int i = 0; i < flood_triggers; ++i)
    value += "cpu some " + std::to_string(100000 + i) + " 2000000;";
  return value;
}

bool is_refusal_line(const std::string& line) {
  static const std::string start = "stallviz: trigger cpu some 1";
  static const std::string end =
      "/2000000 not armed: /proc/pressure/cpu: not a kernel pressure file";
  return line.compare(0, start.size(), start) == 0 && line.size() > end.size() &&
         line.compare(line.size() - end.size(), end.size(), end) == 0;
}

// A pipe of one page for standard error, its read end kept by the test and never blocking.
struct ErrorPipe {
  int ends[2] = {-1, -1};
  ErrorPipe() {
    if (pipe(ends) != 0) return;
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
  }
  ~ErrorPipe() {
    for (int fd : ends)
      if (fd >= 0) close(fd);
  }
  AppSession::Wrapper redirection() const {
    const std::string to_pipe = "2>&" + std::to_string(ends[1]);
    return
        [to_pipe](const std::vector<std::string>& argv) { return with_redirection(to_pipe, argv); };
  }
  void close_write_end() {
    close(ends[1]);
    ends[1] = -1;
  }
  // Whatever the pipe holds now.
  std::string take() {
    std::string text;
    char buffer[8192];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
};

void expect_whole_known_lines(const std::string& received, std::size_t& refusals) {
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back(), '\n') << "the last line the pipe got is cut";
  std::set<std::string> seen;
  for (const std::string& line : lines_of(received)) {
    if (line.compare(0, 6, "error:") == 0 || line.compare(0, 22, "screenshot written to ") == 0)
      continue;
    EXPECT_TRUE(is_refusal_line(line)) << line;
    EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
  }
  refusals = seen.size();
}

}  // namespace

// Standard error a pipe nobody reads at first: the refusals at start do not hold the window,
// and once the test reads, the program hands on what it kept and the count of what it could
// not; each line is whole, and each refusal is either in the pipe or counted.
TEST_F(Streams, StandardErrorNobodyReadsNeverHoldsTheWindow) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  PsiFixture fixture;
  fixture.write_typical();
  ErrorPipe errors;
  AppSession app({}, fixture.path(), {{"STALLVIZ_TRIGGER", flood_of_triggers()}},
                 errors.redirection());
  errors.close_write_end();
  ASSERT_TRUE(app.wait_for_window()) << "the window never came: start-up blocked on standard error";
  const std::string report = "error: standard error is not read: ";
  std::string received;
  for (int round = 0; round < 200 && received.find(report) == std::string::npos; ++round) {
    received += errors.take();
    sleep_seconds(0.05);
  }
  app.close_window();
  ProcessResult result = app.finish(10);
  ASSERT_FALSE(result.timed_out) << "the close request was not answered";
  EXPECT_EQ(result.exit_code, 0);
  received += errors.take();

  std::size_t refusals = 0;
  expect_whole_known_lines(received, refusals);
  const std::size_t at = received.find(report);
  ASSERT_NE(at, std::string::npos) << "no count of the dropped lines";
  EXPECT_EQ(received.find(report, at + 1), std::string::npos) << "counted twice";
  const long dropped = std::atol(received.c_str() + at + report.size());
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(static_cast<long>(refusals) + dropped, flood_triggers);
}

// With nobody reading standard error at all, the screenshot is still written and the worker
// ends the run by itself.
TEST_F(Streams, ScreenshotEndsTheRunWhileStandardErrorIsFull) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  PsiFixture fixture;
  fixture.write_typical();
  ErrorPipe errors;
  const std::string shot = dir + "/shot.png";
  AppSession app({"--screenshot", shot}, fixture.path(),
                 {{"STALLVIZ_TRIGGER", flood_of_triggers()}}, errors.redirection());
  errors.close_write_end();
  ProcessResult result = app.finish(20);
  ASSERT_FALSE(result.timed_out) << "the run never ended";
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(file_exists(shot));
  std::size_t refusals = 0;
  expect_whole_known_lines(errors.take(), refusals);
}
