// SPDX-License-Identifier: MIT
// Measures the time from starting a program until its window, found by name, shows its first
// drawn frame: some pixel in the probe rectangle differs from the corner pixel (background).
//   first_frame NAME X Y W H -- command [args...]   prints milliseconds
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/launched_window.h"

namespace {

bool frame_drawn(Display* d, Window w, int x, int y, int width, int height) {
  XImage* image = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  unsigned long background = XGetPixel(image, 0, 0);
  bool drawn = false;
  for (int row = 0; row < height && !drawn; ++row)
    for (int col = 0; col < width && !drawn; ++col) drawn = XGetPixel(image, col, row) != background;
  XDestroyImage(image);
  return drawn;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8 || std::strcmp(argv[6], "--") != 0) {
    std::fprintf(stderr, "usage: first_frame NAME X Y W H -- command [args...]\n");
    return 2;
  }
  Display* d = open_display_ignoring_errors();
  if (!d) return 2;
  int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
  // The program's own output would land in the figure the caller reads from stdout.
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto start = std::chrono::steady_clock::now();
  const pid_t pid = start_command(argv + 7, null_fd < 0 ? STDERR_FILENO : null_fd);
  double ms = -1;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    Window window = find_named_window(d, argv[1]);
    if (window && frame_drawn(d, window, x, y, w, h)) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop_command(pid);
  std::printf("%.1f\n", ms);
  return ms < 0;
}
