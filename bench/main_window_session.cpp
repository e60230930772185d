// SPDX-License-Identifier: MIT
#include "bench/main_window_session.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <vector>

#include "app/main_window.h"
#include "app/replay_environment.h"
#include "app/startup.h"
#include "app/version.h"
#include "frame/frame_state.h"
#include "frame/options.h"
#include "pressure/live_watch.h"
#include "toolkit/x_errors.h"

// Follows the program's start-up order: options, display, window, replay, then the rest. Failure
// is reported only for options and display.
bool open_main_window(const std::string& theme, LogFeed* replay) {
  // Static because the context keeps using this source after the function returns.
  static SampleSource replay_samples;
  std::vector<const char*> args = {"stallviz"};
  if (!theme.empty()) args.insert(args.end(), {"--theme", theme.c_str()});
  if (parse_common_options(static_cast<int>(args.size()), args.data(), "stallviz", stallviz_version,
                           "", {}, {}, common_options) != parse_run)
    return false;
  display = XOpenDisplay(nullptr);
  if (!display) return false;
  install_x_error_handlers();
  int screen = DefaultScreen(display);
  create_main_window(screen);
  // Must come before finish_main_window, which builds the widgets for the series the log brings.
  if (replay && replay_requested(*replay)) show_replay_instead(*replay, replay_samples);
  finish_main_window(screen);
  XEvent event;
  // Events ahead of the first Expose are read and dropped; the call blocks until it arrives.
  do XNextEvent(display, &event);
  while (event.type != Expose);
  main_pressure.out = std::fopen("/dev/null", "w");
  return true;
}
