// SPDX-License-Identifier: MIT
// One run of the real program under the test's X server: started (optionally with fixture
// pressure files bound over /proc/pressure), its window found, driven with xdotool, and its
// output read while it runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/x_client.h"

class AppSession {
 public:
  // The command that runs the program inside a wrapper (one that redirects or mounts first).
  using Wrapper = std::function<std::vector<std::string>(const std::vector<std::string>&)>;

  // psi_dir empty: the machine's own /proc/pressure. `wrap` applies inside the psi_dir binding.
  AppSession(const std::vector<std::string>& args, const std::string& psi_dir = "",
             const std::vector<std::pair<std::string, std::string>>& env = {},
             const Wrapper& wrap = nullptr);

  ChildProcess& process() { return *child_; }
  XClient& x() { return x_; }
  Window window() const { return window_; }
  bool has_window() const { return window_ != 0; }

  // Waits until the window shows and the first frame has been drawn.
  bool wait_for_window(double timeout_seconds = 10);
  void click(int x, int y, int button = 1);
  void move_pointer(int x, int y);
  void key(const std::string& keysym_name);
  void close_window();
  ProcessResult finish(double timeout_seconds = 10);

 private:
  XClient x_;
  std::unique_ptr<ChildProcess> child_;
  Window window_ = 0;
};

extern const char* const window_title;

// A run that shows its window, waits 0.3 s and is closed normally.
ProcessResult run_until_closed(const std::vector<std::string>& args);

// Rectangles of the main window's controls, for clicking.
struct Point {
  int x;
  int y;
};
Point centre_of_refresh();
Point centre_of_stop();
Point centre_of_example();
Point centre_of_selftest();
Point centre_of_check(int resource);
