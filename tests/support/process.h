// SPDX-License-Identifier: MIT
// Running the real binary (or any command) from a test: environment changes, a timeout, and
// standard output and error collected, either at once or while the process runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

struct ProcessSpec {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> set_env;
  std::vector<std::string> unset_env;
  double timeout_seconds = 30;
};

struct ProcessResult {
  int exit_code = -1;  // -1 when killed by a signal or timed out
  int signal = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
};

ProcessResult run_process(const ProcessSpec& invocation);

class ChildProcess {
 public:
  explicit ChildProcess(const ProcessSpec& invocation);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();  // kills the process if it still runs

  pid_t pid() const { return pid_; }
  // Reads output until `needle` appears in stdout (or stderr) or the time is up.
  bool wait_for_out(const std::string& needle, double timeout_seconds);
  bool wait_for_err(const std::string& needle, double timeout_seconds);
  // Reads whatever output is available within `seconds`.
  void pump(double seconds);
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  void send_signal(int signal_number);
  bool running();
  // Waits for the exit; kills the process and marks timed_out when it takes too long.
  ProcessResult wait(double timeout_seconds);

 private:
  bool read_available(int timeout_ms);
  bool wait_for(const std::string& needle, const std::string& stream, double timeout_seconds);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  bool reaped_ = false;
  int status_ = 0;
};

// The path of the stallviz binary under test (from STALLVIZ_BIN).
std::string stallviz_binary();
// The lines of a file of the source tree (from STALLVIZ_SOURCE_DIR), by its relative path.
std::vector<std::string> source_file_lines(const std::string& relative_path);
