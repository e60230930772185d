// SPDX-License-Identifier: MIT
// Times how long the program takes to work off a burst of pointer motions:
//   bench_motion_burst [--settle SECONDS] NAME COUNT X Y -- command [args...]
// prints two figures in milliseconds: from the end of the burst, and from its start.
// Starts the command with its standard output on a pipe, waits for its window (found by NAME)
// and one more second (or SECONDS), then warps the pointer COUNT times over the window as fast as the
// server takes it (each warp is one MotionNotify for the window) and waits until the server
// has processed every warp: the end of the burst. Then it sends a press and release of button 1
// at (X, Y), queued behind the motions, and stops both clocks when the command prints
// "SELFTEST OK". COUNT over the second figure is then at least the rate at which the program
// works motions off: all of them were handled in that time.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/launched_window.h"

namespace {

using Clock = std::chrono::steady_clock;

Window wait_for_window(Display* d, const char* name) {
  for (int i = 0; i < 1000; ++i) {
    if (Window window = find_named_window(d, name)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

void send_motions(Display* d, Window window, int count) {
  for (int i = 1; i <= count; ++i) XWarpPointer(d, None, window, 0, 0, 0, 0, 100 + i % 800, 200);
  XSync(d, False);  // every warp processed: the motions are queued for the window
}

// A synthetic press and release, as the window sees a click at (x, y).
void send_click(Display* d, Window window, int x, int y) {
  XWarpPointer(d, None, window, 0, 0, 0, 0, x, y);
  XEvent event{};
  XButtonEvent& button = event.xbutton;
  button.display = d;
  button.window = window;
  button.root = DefaultRootWindow(d);
  button.x = x;
  button.y = y;
  button.same_screen = True;
  button.button = Button1;
  button.type = ButtonPress;
  XSendEvent(d, window, True, ButtonPressMask, &event);
  button.type = ButtonRelease;
  button.state = Button1Mask;
  XSendEvent(d, window, True, ButtonReleaseMask, &event);
  XFlush(d);
}

// Reads the command's output until `marker` appears; false after a minute without it.
bool wait_for_marker(int fd, const char* marker) {
  std::string seen;
  const Clock::time_point give_up = Clock::now() + std::chrono::minutes(1);
  while (seen.find(marker) == std::string::npos) {
    if (Clock::now() > give_up) return false;
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double settle_seconds = 1;
  if (argc > 2 && std::strcmp(argv[1], "--settle") == 0) {
    settle_seconds = std::atof(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
    std::fprintf(stderr,
                 "usage: bench_motion_burst [--settle SECONDS] NAME COUNT X Y -- command "
                 "[args...]\n");
    return 2;
  }
  Display* d = open_display_ignoring_errors();
  if (!d) return 2;
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return 2;
  const pid_t pid = start_command(argv + 6, output[1]);
  close(output[1]);
  const Window window = wait_for_window(d, argv[1]);
  double after_burst_ms = -1;
  double whole_ms = -1;
  if (window) {
    std::this_thread::sleep_for(std::chrono::duration<double>(settle_seconds));
    const Clock::time_point start_of_burst = Clock::now();
    send_motions(d, window, std::atoi(argv[2]));
    const Clock::time_point end_of_burst = Clock::now();
    send_click(d, window, std::atoi(argv[3]), std::atoi(argv[4]));
    if (wait_for_marker(output[0], "SELFTEST OK")) {
      const Clock::time_point done = Clock::now();
      after_burst_ms = std::chrono::duration<double, std::milli>(done - end_of_burst).count();
      whole_ms = std::chrono::duration<double, std::milli>(done - start_of_burst).count();
    }
  }
  stop_command(pid);
  std::printf("%.1f %.1f\n", after_burst_ms, whole_ms);
  return after_burst_ms < 0;
}
