// SPDX-License-Identifier: MIT
// Driving one run of the real program.
#include "tests/support/app_session.h"

#include <chrono>
#include <thread>

#include "tests/support/psi_namespace.h"

// Starts the program as a child process, finds its window by this title, and drives it with
// xdotool and the window manager's close request. wait_for_window has to succeed before any click,
// key or close, because these address the window id it stores. finish then waits for the child and
// returns its result; run_until_closed goes through the whole sequence.
const char* const window_title = "stallviz - wickerframe";

AppSession::AppSession(const std::vector<std::string>& args, const std::string& psi_dir,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       const Wrapper& wrap) {
  std::vector<std::string> argv = {stallviz_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Wrapped before the pressure directory is bound, so the final command nests as binding,
  // wrapper, program.
  if (wrap) argv = wrap(argv);
  ProcessSpec invocation;
  invocation.argv = psi_dir.empty() ? argv : with_psi_directory(psi_dir, argv);
  invocation.set_env = env;
  child_ = std::make_unique<ChildProcess>(invocation);
}

bool AppSession::wait_for_window(double timeout_seconds) {
  // Zero when the time runs out, which is what has_window and the return value test.
  window_ = x_.wait_for_window(window_title, timeout_seconds);
  // The first frame is drawn right after mapping; give the server a moment to show it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return window_ != 0;
}

void AppSession::click(int x, int y, int button) {
  // Coordinates are relative to the window. Moving and clicking in one xdotool run keeps them in
  // order.
  xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(x), std::to_string(y),
           "click", std::to_string(button)});
}

void AppSession::move_pointer(int x, int y) {
  xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(x),
           std::to_string(y)});
}

void AppSession::key(const std::string& keysym_name) {
  xdotool({"key", "--window", std::to_string(window_), keysym_name});
}

void AppSession::close_window() { x_.send_close_request(window_); }

ProcessResult AppSession::finish(double timeout_seconds) { return child_->wait(timeout_seconds); }

ProcessResult run_until_closed(const std::vector<std::string>& args) {
  AppSession app(args);
  // Without a window there is nothing to close, so the child gets just one more second.
  if (!app.wait_for_window()) return app.finish(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  app.close_window();
  return app.finish(10);
}

Point centre_of_refresh() { return {200, 562}; }
Point centre_of_stop() { return {300, 562}; }
Point centre_of_example() { return {440, 562}; }
Point centre_of_selftest() { return {622, 562}; }
Point centre_of_check(int resource) {
  static const Point centres[3] = {{750, 562}, {827, 562}, {907, 562}};
  // The index is not checked: resource must be 0, 1 or 2.
  return centres[resource];
}
