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
