// SPDX-License-Identifier: MIT
// Lost X servers and signals while logging: the program ends promptly with the right status
// and the CSV log always ends with exactly one "shutdown" row.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

class LogFile : public ::testing::Test {
 protected:
  void TearDown() override {
    std::remove(path.c_str());
    rmdir(dir.c_str());
  }
  std::string dir = make_temp_dir("faults-log");
  std::string path = dir + "/log.csv";
};

void expect_one_final_shutdown(const std::string& path) {
  std::vector<std::string> lines = read_lines(path);
  ASSERT_GE(lines.size(), 2u) << path;
  EXPECT_EQ(count_events(lines, "shutdown"), 1);
  EXPECT_EQ(event_of(lines.back()), "shutdown") << lines.back();
}

bool wait_for_sample_row(const std::string& path, double timeout_seconds) {
  for (double waited = 0; waited < timeout_seconds; waited += 0.02) {
    if (count_events(read_lines(path), "sample") > 0) return true;
    sleep_seconds(0.02);
  }
  return false;
}

}  // namespace

using ServerLoss = LogFile;
using Signals = LogFile;

TEST_F(ServerLoss, KilledServerEndsTheRunWithStatusOneAndOneShutdownRow) {
  PrivateXvfb server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  ProcessSpec invocation;
  invocation.argv = program({"--logging", path, "--interval", "0.2"});
  invocation.set_env = {{"DISPLAY", server.display()}};
  ChildProcess child(invocation);
  ASSERT_TRUE(wait_for_sample_row(path, 10)) << child.err();
  sleep_seconds(0.5);  // the window is up and the loop waits on the connection
  server.kill_now();
  // Generous: only a hang fails here.
  ProcessResult result = child.wait(10);
  ASSERT_FALSE(result.timed_out) << "still running after its X server died";
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("error: lost connection to the X server\n"), std::string::npos)
      << result.err;
  expect_one_final_shutdown(path);
}

TEST_F(Signals, BurstOfInterruptsAndTerminationsEndsOnceWithStatusZero) {
  AppSession app({"--logging", path, "--interval", "0.1"});
  ASSERT_TRUE(app.wait_for_window());
  ASSERT_TRUE(wait_for_sample_row(path, 5));
  for (int i = 0; i < 20; ++i) app.process().send_signal(i % 2 ? SIGTERM : SIGINT);
  ProcessResult result = app.finish(10);
  ASSERT_FALSE(result.timed_out) << "hung after the signal burst";
  EXPECT_EQ(result.exit_code, 0) << result.err;
  expect_one_final_shutdown(path);
}

// A closed terminal (SIGHUP) ends a logging run like SIGTERM, with its shutdown row; the user
// signals keep their default effect.
TEST_F(Signals, HangupEndsWithTheShutdownRowAndUserSignalsKeepTheirDefault) {
  struct Case {
    int signal_number;
    bool ends_cleanly;
  } cases[] = {{SIGHUP, true}, {SIGUSR1, false}, {SIGUSR2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    std::remove(path.c_str());
    AppSession app({"--logging", path, "--interval", "0.1"});
    ASSERT_TRUE(app.wait_for_window());
    ASSERT_TRUE(wait_for_sample_row(path, 5));
    app.process().send_signal(c.signal_number);
    ProcessResult result = app.finish(10);
    ASSERT_FALSE(result.timed_out);
    if (c.ends_cleanly) {
      EXPECT_EQ(result.exit_code, 0) << "signal " << result.signal << " " << result.err;
      expect_one_final_shutdown(path);
    } else {
      EXPECT_EQ(result.signal, c.signal_number);
    }
  }
}

// A signal may come before the handlers exist (the default action ends the process), but once
// the log file exists it must end with its shutdown row.
TEST_F(Signals, SignalSoonAfterStartNeverLeavesALogWithoutShutdownRow) {
  const double delays[] = {0, 0.001, 0.005, 0.02, 0.05, 0.1, 0.3};
  for (double delay : delays) {
    SCOPED_TRACE("delay " + std::to_string(delay));
    std::remove(path.c_str());
    ProcessSpec invocation;
    invocation.argv = program({"--logging", path});
    ChildProcess child(invocation);
    sleep_seconds(delay);
    child.send_signal(SIGTERM);
    ProcessResult result = child.wait(10);
    ASSERT_FALSE(result.timed_out);
    if (result.exit_code == 0) {
      expect_one_final_shutdown(path);
    } else {
      EXPECT_EQ(result.signal, SIGTERM) << result.err;
      EXPECT_FALSE(file_exists(path)) << "log left behind without its shutdown row";
    }
  }
}

// The file appears while the program opens its log: a signal at that very moment.
TEST_F(Signals, SignalTheMomentTheLogAppearsStillEndsWithShutdownRow) {
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::remove(path.c_str());
    ProcessSpec invocation;
    invocation.argv = program({"--logging", path});
    ChildProcess child(invocation);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!file_exists(path) && std::chrono::steady_clock::now() < give_up) {
    }
    ASSERT_TRUE(file_exists(path));
    child.send_signal(SIGINT);
    ProcessResult result = child.wait(10);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << "signal " << result.signal << " " << result.err;
    expect_one_final_shutdown(path);
  }
}

// The server goes while the worker holds the display for the capture: both threads may meet
// the lost connection, and the run still ends once, with its shutdown row.
TEST_F(ServerLoss, KilledServerDuringTheCaptureEndsOnceWithTheShutdownRow) {
  PrivateXvfb server;
  ASSERT_TRUE(server.ready()) << "Xvfb did not start";
  std::string shot = dir + "/shot.png";
  ProcessSpec invocation;
  invocation.argv = program({"--screenshot", shot, "--logging", path, "--interval", "0.1"});
  invocation.set_env = {{"DISPLAY", server.display()}};
  ChildProcess child(invocation);
  ASSERT_TRUE(wait_for_sample_row(path, 10)) << child.err();
  sleep_seconds(2.15);  // the capture starts 2 s after the first row and lasts 300 ms or more
  server.kill_now();
  ProcessResult result = child.wait(10);
  ASSERT_FALSE(result.timed_out) << "still running after its X server died";
  if (result.exit_code == 0) {
    EXPECT_NE(result.err.find("screenshot written to"), std::string::npos) << result.err;
  } else {
    EXPECT_EQ(result.exit_code, 1) << "signal " << result.signal << " " << result.err;
    EXPECT_FALSE(file_exists(shot));
  }
  expect_one_final_shutdown(path);
  std::remove(shot.c_str());
}
