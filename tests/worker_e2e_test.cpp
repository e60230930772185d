// SPDX-License-Identifier: MIT
// The real binary with --logging and --screenshot: CSV rows and the settle-time screenshot,
// the stop signals, a close request while logging, and the default signal effect without them.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names, so it comes second.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/csv_lines.h"
#include "tests/support/process.h"
#include "tests/support/psi_namespace.h"
#include "tests/support/x_client.h"

namespace {

// Starts the stallviz binary as a child process and judges it from outside, by its exit status or
// killing signal, its error text, the CSV log and the PNG. Tests build an invocation from the
// fixture's paths, then either run it to its end or hold it as a child they can signal or close.
// Those that interrupt it first wait for log lines or the window, which prove that startup got
// that far. Logs are read after the process has ended, so the shutdown row is already in them.
const char* const window_title = "stallviz - wickerframe";
const char* const header =
    "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10";

// Reads the signature and the start of the IHDR chunk, where width and height are big-endian at
// bytes 16 and 20; 960 is stored as 00 00 03 C0, or 3 * 256 + 192. A file under 24 bytes fails and
// leaves both sizes untouched.
bool png_size(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  auto be32 = [&](int at) {
    return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
  };
  width = be32(16);
  height = be32(20);
  return head[1] == 'P' && head[12] == 'I' && head[13] == 'H';
}

class WorkerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("worker-e2e");
    csv_ = dir_ + "/log.csv";
    png_ = dir_ + "/shot.png";
  }
  // rmdir only removes an empty directory, so a test that creates anything besides these two files
  // must delete it itself.
  void TearDown() override {
    std::remove(csv_.c_str());
    std::remove(png_.c_str());
    rmdir(dir_.c_str());
  }
  ProcessSpec stallviz(const std::vector<std::string>& args) {
    ProcessSpec invocation;
    invocation.argv = {stallviz_binary()};
    invocation.argv.insert(invocation.argv.end(), args.begin(), args.end());
    return invocation;
  }
  // The count includes the header and the shutdown row, so 6 means four samples. A failed ASSERT
  // leaves only this helper and the calling test goes on.
  void expect_one_shutdown_at_end(const std::vector<std::string>& lines, std::size_t count) {
    ASSERT_EQ(lines.size(), count);
    EXPECT_EQ(lines[0], header);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
      EXPECT_EQ(without_timestamp(lines[i]).rfind("stallviz,sample,", 0), 0u) << lines[i];
    EXPECT_EQ(without_timestamp(lines.back()), "stallviz,shutdown,,,");
  }

  std::string dir_;
  std::string csv_;
  std::string png_;
};

TEST_F(WorkerEndToEnd, SamplesEveryHalfSecondUntilScreenshotWins) {
  // With fixture pressure files the rows carry known values; without, only their shape counts.
  const bool fixtures = psi_namespace_available();
  PsiFixture fixture;
  fixture.write_typical();
  ProcessSpec invocation = stallviz({"--logging", csv_, "--interval", "0.5", "--screenshot", png_});
  // The pressure directory is applied by wrapping the whole command line, so this must follow the
  // last change to the arguments.
  if (fixtures) invocation.argv = with_psi_directory(fixture.path(), invocation.argv);
  ProcessResult result = run_process(invocation);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("screenshot written to " + png_ + "\n"), std::string::npos)
      << result.err;
  int width = 0, height = 0;
  ASSERT_TRUE(png_size(png_, width, height));
  EXPECT_EQ(width, 960);
  EXPECT_EQ(height, 680);
  // Samples at about 0, 0.5, 1.0 and 1.5 s; the one due at 2.0 gives way to the screenshot.
  std::vector<std::string> lines = read_lines(csv_);
  expect_one_shutdown_at_end(lines, 6);
  // Rows 1 to 4 are the samples. The size check is still needed because a wrong count above does
  // not stop the test.
  for (std::size_t i = 1; fixtures && i < 5 && i < lines.size(); ++i)
    EXPECT_EQ(without_timestamp(lines[i]), "stallviz,sample,1.25,0.50,3.00");
}

TEST_F(WorkerEndToEnd, QuietScreenshotWritesFileWithoutMessage) {
  ProcessResult result = run_process(stallviz({"--screenshot", png_, "--quiet"}));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err.find("screenshot written to"), std::string::npos) << result.err;
  EXPECT_TRUE(file_exists(png_));
  EXPECT_FALSE(file_exists(csv_));
}

TEST_F(WorkerEndToEnd, StopSignalWhileLoggingWritesShutdownAndExitsZero) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    // The program appends to an existing log, so lines left by the SIGTERM round would satisfy the
    // wait below at once.
    std::remove(csv_.c_str());
    ChildProcess child(stallviz({"--logging", csv_}));
    ASSERT_TRUE(wait_for_lines(csv_, 2, 20)) << strsignal(signal_number);
    child.send_signal(signal_number);
    ProcessResult result = child.wait(20);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << strsignal(signal_number);
    // Header, first sample and shutdown: this holds as long as the signal arrives before a second
    // sample is due.
    expect_one_shutdown_at_end(read_lines(csv_), 3);
  }
}

TEST_F(WorkerEndToEnd, WithoutLoggingOrScreenshotSignalsKillByDefault) {
  XClient x;
  for (int signal_number : {SIGTERM, SIGINT}) {
    ChildProcess child(stallviz({}));
    ASSERT_NE(x.wait_for_window(window_title, 20), 0u);
    child.send_signal(signal_number);
    ProcessResult result = child.wait(20);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, signal_number) << strsignal(signal_number);
    // A window left over from this round could otherwise be taken for the next child's, which
    // would then be signalled too early.
    ASSERT_TRUE(x.wait_until_gone(window_title, 20));
  }
}

TEST_F(WorkerEndToEnd, ClosingWindowWhileLoggingWritesOneShutdownRow) {
  ChildProcess child(stallviz({"--logging", csv_}));
  XClient x;
  Window window = x.wait_for_window(window_title, 20);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(wait_for_lines(csv_, 2, 20));
  x.send_close_request(window);
  ProcessResult result = child.wait(20);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  expect_one_shutdown_at_end(read_lines(csv_), 3);
}

TEST_F(WorkerEndToEnd, UnopenableLogEndsWithStatusTwoBeforeWindowIsShown) {
  // Nobody can create directories under /proc, not even root, so the open fails whatever the
  // user's rights.
  const std::string path = "/proc/stallviz-e2e-test/log.csv";
  ProcessResult result = run_process(stallviz({"--logging", path}));
  EXPECT_EQ(result.exit_code, 2);
  // Searching backwards from position 0 can only match at the start; the system's reason after the
  // last colon is left open.
  EXPECT_EQ(result.err.rfind("error: cannot open logging file " + path + ": ", 0), 0u)
      << result.err;
}

TEST_F(WorkerEndToEnd, ScreenshotIntoMissingFoldersHasTheExactStoredSize) {
  const std::string nested = dir_ + "/shots/today/window.png";
  ProcessResult result = run_process(stallviz({"--screenshot", nested}));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The rows take 680 * 2881 = 1959080 bytes; at most 65535 fit in a stored block, hence 30
  // blocks, and the whole file is 1959293 bytes.
  struct stat info;
  ASSERT_EQ(stat(nested.c_str(), &info), 0);
  // 960 x 680 RGB rows with their filter bytes in 30 stored blocks, plus PNG and zlib framing.
  EXPECT_EQ(info.st_size, 680 * (1 + 960 * 3) + 30 * 5 + 63);
  // Innermost first, since each folder must be empty before rmdir accepts it.
  std::remove(nested.c_str());
  rmdir((dir_ + "/shots/today").c_str());
  rmdir((dir_ + "/shots").c_str());
}

TEST_F(WorkerEndToEnd, SecondRunAppendsWithoutAnotherHeader) {
  for (int run = 0; run < 2; ++run) {
    ChildProcess child(stallviz({"--logging", csv_}));
    // The first run leaves three lines, so waiting for five lets the second add two rows before
    // its shutdown becomes the sixth. The timeout must therefore outlast a sampling interval.
    ASSERT_TRUE(wait_for_lines(csv_, run == 0 ? 2 : 5, 20));
    child.send_signal(SIGTERM);
    EXPECT_EQ(child.wait(20).exit_code, 0);
  }
  std::vector<std::string> lines = read_lines(csv_);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], header);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(header)), 1);
  EXPECT_EQ(without_timestamp(lines[2]), "stallviz,shutdown,,,");
  EXPECT_EQ(without_timestamp(lines[5]), "stallviz,shutdown,,,");
}

}  // namespace
