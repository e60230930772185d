// SPDX-License-Identifier: MIT
// The background worker in a real process against Xvfb: CSV rows and the screenshot, its
// failure, the stop signals, a close request while logging, and no worker without options.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names, so it comes second.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/csv_lines.h"
#include "tests/support/process.h"
#include "tests/support/psi_namespace.h"
#include "tests/support/x_client.h"

namespace {

// Width and height from the IHDR chunk of a PNG file.
bool png_size(const std::string& path, int& width, int& height) {
  std::ifstream in(path, std::ios::binary);
  // 24 bytes reach exactly to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
  // type, then two 4-byte sizes at offsets 16 and 20. A shorter file fails the read and leaves
  // width and height as they were.
  unsigned char head[24];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  auto be32 = [&](int at) {
    // Big-endian, most significant byte first: 0, 0, 0, 240 gives 240. The bytes are unsigned, so
    // none above 127 turns negative when widened to int.
    return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3];
  };
  width = be32(16);
  height = be32(20);
  // The sizes are already stored when the marks are checked, so a caller may use them only after
  // true.
  return head[1] == 'P' && head[12] == 'I' && head[13] == 'H';
}

const char* const header =
    "timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10";

// For the log of a finished run. A failed ASSERT here leaves only this helper, so the calling test
// still runs its remaining checks.
void expect_log_ends_in_one_shutdown(const std::vector<std::string>& lines) {
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], header);
  // The header's own third column reads "event", so counting that event counts header lines.
  EXPECT_EQ(count_events(lines, "event"), 1) << "one header";
  EXPECT_EQ(count_events(lines, "shutdown"), 1);
  EXPECT_EQ(event_of(lines.back()), "shutdown");
  // The 12 characters are the comma, the 8 letters of the event and three commas: a shutdown row
  // leaves its three pressure columns empty.
  EXPECT_EQ(lines.back().substr(lines.back().size() - 12), ",shutdown,,,");
}

class BackgroundWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("worker");
    csv_ = dir_ + "/log.csv";
    png_ = dir_ + "/shot.png";
  }
  void TearDown() override {
    // The files go first because rmdir removes only an empty directory. A test that wrote neither
    // file is fine, as the results are ignored.
    std::remove(csv_.c_str());
    std::remove(png_.c_str());
    rmdir(dir_.c_str());
  }
  ProcessSpec host(std::vector<std::string> args) {
    ProcessSpec invocation;
    invocation.argv = {WORKER_HOST};
    invocation.argv.insert(invocation.argv.end(), args.begin(), args.end());
    return invocation;
  }

  std::string dir_;
  std::string csv_;
  std::string png_;
};

TEST_F(BackgroundWorker, LoggingWithScreenshotSamplesUntilSettlePointThenShutdown) {
  ProcessResult result =
      run_process(host({"--logging", csv_, "--interval", "0.5", "--screenshot", png_}));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "screenshot written to " + png_ + "\n");
  int width = 0, height = 0;
  ASSERT_TRUE(png_size(png_, width, height));
  EXPECT_EQ(width, 240);
  EXPECT_EQ(height, 120);
  std::vector<std::string> lines = read_lines(csv_);
  expect_log_ends_in_one_shutdown(lines);
  // Samples at about 0, 0.5, 1.0 and 1.5 s; the one due at 2.0 gives way to the screenshot.
  EXPECT_EQ(count_events(lines, "sample"), 4);
  // The header, four samples and the shutdown row.
  EXPECT_EQ(lines.size(), 6u);
}

TEST_F(BackgroundWorker, QuietScreenshotAloneWritesOnlyTheFile) {
  ProcessResult result = run_process(host({"--screenshot", png_, "--quiet"}));
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The line that reports the written file in the test above is absent under --quiet.
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(file_exists(png_));
  EXPECT_FALSE(file_exists(csv_));
}

TEST_F(BackgroundWorker, BlackScreenshotFailsWithStatusOneAfterShutdownRow) {
  ProcessResult result = run_process(host({"--black", "--screenshot", png_, "--logging", csv_}));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "error: screenshot is solid black after retries\n");
  EXPECT_FALSE(file_exists(png_));
  std::vector<std::string> lines = read_lines(csv_);
  expect_log_ends_in_one_shutdown(lines);
  // No --interval is given here, and the run ends with a single sample logged before its shutdown
  // row.
  EXPECT_EQ(count_events(lines, "sample"), 1);
}

TEST_F(BackgroundWorker, StopSignalMakesNextRowShutdownAndExitsZero) {
  // With these intervals no second sample comes due during the test, so only the signal can end
  // the wait. "inf" and 1e300 are far beyond what an integer clock type can count, and must still
  // leave the wait open to a signal.
  struct Case {
    int signal_number;
    const char* interval;
  } cases[] = {{SIGTERM, "60"}, {SIGINT, "60"}, {SIGTERM, "inf"}, {SIGINT, "1e300"}};
  for (const Case& c : cases) {
    // All cases share one path; without the removal, the rows of the case before would satisfy
    // wait_for_lines at once.
    std::remove(csv_.c_str());
    ChildProcess child(host({"--logging", csv_, "--interval", c.interval}));
    ASSERT_TRUE(child.wait_for_out("ready", 20));
    // Two lines are the header and the first sample, so the signal arrives after the first sample
    // is logged.
    ASSERT_TRUE(wait_for_lines(csv_, 2, 20));
    child.send_signal(c.signal_number);
    ProcessResult result = child.wait(20);
    EXPECT_FALSE(result.timed_out) << c.interval;
    EXPECT_EQ(result.exit_code, 0) << strsignal(c.signal_number) << " " << c.interval;
    std::vector<std::string> lines = read_lines(csv_);
    expect_log_ends_in_one_shutdown(lines);
    EXPECT_EQ(lines.size(), 3u);
  }
}

TEST_F(BackgroundWorker, StopPipeIsCloseOnExecWithNonBlockingWriteEnd) {
  ChildProcess child(host({"--logging", csv_, "--interval", "60"}));
  ASSERT_TRUE(child.wait_for_out("ready", 20));
  // Each pair gives the read end, then the write end. A non-blocking write to a full pipe fails
  // instead of stalling the writer.
  EXPECT_NE(child.out().find("pipe cloexec=1,1 nonblock=0,1\n"), std::string::npos) << child.out();
}

TEST_F(BackgroundWorker, WithoutOptionsThereIsNoStopPipe) {
  ChildProcess child(host({}));
  ASSERT_TRUE(child.wait_for_out("ready", 20));
  EXPECT_NE(child.out().find("pipe none\n"), std::string::npos) << child.out();
}

TEST_F(BackgroundWorker, WithoutOptionsSignalsKeepTheirDefaultEffect) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    ChildProcess child(host({}));
    ASSERT_TRUE(child.wait_for_out("ready", 20));
    child.send_signal(signal_number);
    ProcessResult result = child.wait(20);
    EXPECT_FALSE(result.timed_out);
    // Death by the signal itself, rather than an exit status, shows that no handler took it.
    EXPECT_EQ(result.signal, signal_number);
  }
}

TEST_F(BackgroundWorker, CloseRequestWhileLoggingWritesOneShutdownRow) {
  ChildProcess child(host({"--logging", csv_, "--interval", "60"}));
  ASSERT_TRUE(child.wait_for_out("ready", 20));
  ASSERT_TRUE(wait_for_lines(csv_, 2, 20));
  XClient x;
  Window window = x.wait_for_window("worker host", 20);
  ASSERT_NE(window, 0u);
  x.send_close_request(window);
  ProcessResult result = child.wait(20);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> lines = read_lines(csv_);
  expect_log_ends_in_one_shutdown(lines);
  // Header, first sample and one shutdown row: closing the window adds no second one.
  EXPECT_EQ(lines.size(), 3u);
}

TEST_F(BackgroundWorker, UnopenableLogEndsWithStatusTwo) {
  // Directories cannot be created under /proc, even by root, so the open fails whoever runs the
  // test.
  const std::string path = "/proc/stallviz-worker-test/log.csv";
  ProcessResult result = run_process(host({"--logging", path}));
  // rfind with position 0 matches only at the start, which leaves the system's reason after the
  // colon free to vary.
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err.rfind("error: cannot open logging file " + path + ": ", 0), 0u)
      << result.err;
  EXPECT_EQ(result.out, "");
}

}  // namespace
