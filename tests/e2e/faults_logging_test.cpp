// SPDX-License-Identifier: MIT
// The CSV log under a disk that fills and frees, two runs creating it at once over a slow open,
// existing files that end without a line end or hide a NUL in their header, and a file size
// limit that the log or the screenshot reaches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

const std::string header =
    "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10";

class Log : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir = make_temp_dir("faults-logging");
  std::string path = dir + "/log.csv";
};

// Writes until the file system is full; the file is removed to give the space back.
void fill(const std::string& filler) {
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << filler;
  const std::string block(4096, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  close(fd);
}

bool strace_can_inject(std::string& why) {
  ProcessSpec probe;
  probe.argv = {"strace", "-qq", "-o", "/dev/null", "-e", "inject=getpid:delay_enter=1", "true"};
  ProcessResult result = run_process(probe);
  why = "strace cannot trace here (" + std::to_string(result.exit_code) + "): " + result.err;
  return result.exit_code == 0;
}

}  // namespace

using FullDisk = Log;
using RacingRuns = Log;
using ExistingLog = Log;
using FileSizeLimit = Log;

// argv run under a file size limit of `bytes`, as `ulimit -f` sets one.
AppSession::Wrapper with_file_size_limit(long bytes) {
  return [bytes](const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"prlimit", "--fsize=" + std::to_string(bytes)};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  };
}

// A 64 kB disk fills while rows come every 10 ms, and its space returns before or during the
// close: one line says writing fails, one that it works again, the refused rows are counted,
// and the log holds whole rows only, ending with its shutdown row.
TEST_F(FullDisk, RowsStayWholeAndTheLossIsReported) {
  std::string why;
  if (!small_tmpfs_available(&why)) GTEST_SKIP() << why;
  for (bool space_back_before_close : {true, false}) {
    SCOPED_TRACE(space_back_before_close ? "space back before the close" : "while closing");
    const std::string disk = dir + "/disk";
    std::filesystem::remove_all(disk);
    std::filesystem::remove_all(disk + ".after");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const std::string log = disk + "/log.csv";
    AppSession app(
        {"--logging", log, "--interval", "0.01"}, "", {},
        [&](const std::vector<std::string>& argv) { return with_small_tmpfs(disk, 64, argv); });
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    const std::string inside = inside_folder(app.process().pid(), disk);
    ASSERT_TRUE(wait_for_lines(inside + "/log.csv", 20, 10));
    fill(inside + "/filler");
    const std::string failing =
        "error: cannot write logging file " + log + ": No space left on device\n";
    ASSERT_TRUE(app.process().wait_for_err(failing, 10)) << app.process().err();
    sleep_seconds(0.3);  // rows refused meanwhile
    if (space_back_before_close) {
      std::remove((inside + "/filler").c_str());
      EXPECT_TRUE(app.process().wait_for_err("written again\n", 5)) << app.process().err();
      app.close_window();
    } else {
      app.close_window();
      sleep_seconds(0.2);
      std::remove((inside + "/filler").c_str());
    }
    ProcessResult result = app.finish(15);
    ASSERT_FALSE(result.timed_out) << "the close request was not answered";
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<std::string> messages = lines_of(result.err);
    ASSERT_EQ(messages.size(), 3u) << result.err;
    EXPECT_EQ(messages[0] + "\n", failing);
    EXPECT_EQ(messages[1], "error: logging file " + log + " written again");
    const std::string counted = "error: logging file " + log + ": ";
    EXPECT_EQ(messages[2].compare(0, counted.size(), counted), 0) << messages[2];
    EXPECT_GT(std::atol(messages[2].c_str() + counted.size()), 0) << messages[2];
    expect_whole_log(read_lines(disk + ".after/log.csv"));
  }
}

// Two runs create the same log while its open takes 0.6 s, as on a slow network file system:
// the header is decided under the file's lock, so it is written once.
TEST_F(RacingRuns, SlowOpenStillGivesOneHeader) {
  std::string why;
  if (!strace_can_inject(why)) GTEST_SKIP() << why;
  AppSession::Wrapper slow_open = [&](const std::vector<std::string>& argv) {
    std::vector<std::string> command = {"strace",
                                        "-f",
                                        "-qq",
                                        "-o",
                                        "/dev/null",
                                        "-P",
                                        path,
                                        "-e",
                                        "trace=openat",
                                        "-e",
                                        "inject=openat:delay_enter=600000"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
  };
  const std::vector<std::string> args = {"--logging", path, "--interval", "0.2"};
  // The leak check cannot stop the threads of a traced process.
  const std::vector<std::pair<std::string, std::string>> untraced_leaks = {
      {"ASAN_OPTIONS", "detect_leaks=0"}};
  AppSession first(args, "", untraced_leaks, slow_open);
  AppSession second(args, "", untraced_leaks, slow_open);
  bool both_sampled = false;
  for (int i = 0; i < 150 && !both_sampled; ++i) {
    both_sampled = count_events(read_lines(path), "sample") >= 4;
    sleep_seconds(0.1);
  }
  EXPECT_TRUE(both_sampled) << first.process().err() << second.process().err();
  for (int i = 0; i < 50 && (first.process().running() || second.process().running()); ++i) {
    if (Window w = first.x().wait_for_window(window_title, 1)) first.x().send_close_request(w);
    sleep_seconds(0.3);
  }
  for (AppSession* app : {&first, &second}) {
    ProcessResult result = app->finish(10);
    EXPECT_FALSE(result.timed_out) << "the close request was not answered";
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  expect_whole_log(read_lines(path), 2);
}

// Another tool wrote the header without its line end: the first row is not glued to it, and
// the next run still accepts the log as its own.
TEST_F(ExistingLog, HeaderWithoutLineEndGetsOneBeforeTheFirstRow) {
  write_file(path, header);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ProcessResult result = run_until_closed({"--logging", path, "--interval", "0.1"});
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
  }
  expect_whole_log(read_lines(path), 2);
}

// The header, a NUL byte and more is a different first line, refused like any other.
TEST_F(ExistingLog, HeaderFollowedByANulIsRefusedAndLeftUntouched) {
  const std::string content = header + std::string("\0more\n", 6);
  write_file(path, content);
  ProcessSpec invocation;
  invocation.argv = program({"--logging", path});
  invocation.timeout_seconds = 15;
  ProcessResult result = run_process(invocation);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err, "error: logging file " + path + " exists with different header '" + header +
                            "\\0more', expected '" + header + "'; refusing to append/truncate\n");
  EXPECT_EQ(read_file(path), content);
}

// A file size limit the log reaches ends nothing: the row it cuts is cut back to the last whole
// line, since the limit stays; the refusal is said once, the lost rows (the shutdown row among
// them) are counted, and the window still answers its close request.
TEST_F(FileSizeLimit, LogEndsInWholeRowsAndTheLossIsCounted) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  PsiFixture fixture;
  fixture.write_typical();
  const std::size_t row =
      std::string("2024-03-05T17:04:09Z,stallviz,sample,1.25,0.50,3.00\n").size();
  const std::size_t whole = header.size() + 1 + 3 * row;  // the header and three rows
  AppSession app({"--logging", path, "--interval", "0.1"}, fixture.path(), {},
                 with_file_size_limit(static_cast<long>(whole + 20)));
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  const std::string failing = "error: cannot write logging file " + path + ": File too large\n";
  ASSERT_TRUE(app.process().wait_for_err(failing, 10)) << app.process().err();
  sleep_seconds(0.3);  // rows refused meanwhile
  app.close_window();
  ProcessResult result = app.finish(15);
  ASSERT_FALSE(result.timed_out) << "the close request was not answered";
  EXPECT_EQ(result.signal, 0) << "ended by a signal";
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::vector<std::string> messages = lines_of(result.err);
  ASSERT_EQ(messages.size(), 2u) << result.err;
  EXPECT_EQ(messages[0] + "\n", failing);
  const std::string counted = "error: logging file " + path + ": ";
  EXPECT_EQ(messages[1].compare(0, counted.size(), counted), 0) << messages[1];
  EXPECT_GT(std::atol(messages[1].c_str() + counted.size()), 1) << messages[1];
  EXPECT_EQ(read_file(path).size(), whole);
  const std::vector<std::string> lines = read_lines(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], header);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(is_whole_row(lines[i])) << lines[i];
}

// The screenshot past the limit fails like one onto a full disk: status 1, the reason, and no
// file left behind, neither the picture nor its temporary file.
TEST_F(FileSizeLimit, ScreenshotFailsWithoutLeavingAFile) {
  const std::string shot = dir + "/shot.png";
  ProcessSpec invocation;
  invocation.argv = with_file_size_limit(100000)(program({"--screenshot", shot}));
  invocation.timeout_seconds = 15;
  const ProcessResult result = run_process(invocation);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0) << "ended by a signal";
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "error: cannot write screenshot " + shot + ": File too large\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}
