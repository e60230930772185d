// SPDX-License-Identifier: MIT
// A minimal host for the background worker: a window drawn in one colour (or left black), the
// worker started with stallviz's own CSV sampler right after the window is created, and an
// event loop that ends on a close request. Prints "ready" once the worker has been started, after the stop pipe's flags.
//   worker_host [--screenshot P] [--logging L] [--interval S] [--quiet] [--black]
#include <X11/Xlib.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/pressure_log.h"
#include "frame/background_worker.h"
#include "frame/frame_state.h"

namespace {

bool black_window = false;

void read_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--screenshot" && has_value)
      common_options.screenshot_path = argv[++i];
    else if (arg == "--logging" && has_value)
      common_options.logging_path = argv[++i];
    else if (arg == "--interval" && has_value)
      common_options.interval_seconds = std::strtod(argv[++i], nullptr);
    else if (arg == "--quiet")
      common_options.verbosity = -1;
    else if (arg == "--black")
      black_window = true;
  }
}

// "pipe none", or "pipe cloexec=R,W nonblock=R,W" for the read and write ends.
void print_stop_pipe() {
  if (stop_pipe[0] < 0 || stop_pipe[1] < 0) {
    std::printf("pipe none\n");
    return;
  }
  auto cloexec = [](int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) ? 1 : 0; };
  auto nonblock = [](int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) ? 1 : 0; };
  std::printf("pipe cloexec=%d,%d nonblock=%d,%d\n", cloexec(stop_pipe[0]), cloexec(stop_pipe[1]),
              nonblock(stop_pipe[0]), nonblock(stop_pipe[1]));
}

void paint(Display* display, Window window, GC gc) {
  if (black_window) return;
  XSetForeground(display, gc, 0x2266AA);
  XFillRectangle(display, window, gc, 0, 0, 240, 120);
  XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  read_arguments(argc, argv);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 240, 120, 0, 0,
                                      BlackPixel(display, DefaultScreen(display)));
  start_background_worker(display, window, pressure_csv_sampler("stallviz"));
  XStoreName(display, window, "worker host");
  XSelectInput(display, window, ExposureMask);
  Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &wm_delete, 1);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  print_stop_pipe();
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose) paint(display, window, gc);
    if (event.type == ClientMessage &&
        static_cast<Atom>(event.xclient.data.l[0]) == wm_delete) break;
  }
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return 0;
}
