// The entry point: the command line first, then the display, the window and the event loop.
#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/frame_state.h"
#include "frame/options.h"

int main(int argc, char** argv) {
  XInitThreads();  // the background worker shares the display from its own thread
  const std::vector<std::string> csv_columns = {"psi_cpu_some_avg10", "psi_mem_some_avg10",
                                                "psi_io_some_avg10"};
  int parsed = parse_common_options(argc, argv, "stallviz", "1.0.0",
                                    "app options: none (GUI app; common options above)", {},
                                    csv_columns, common_options);
  if (parsed == parse_answered) return 0;
  if (parsed == parse_failed) return 2;

  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("stallviz: cannot open display\n", stderr);
    return 1;
  }
  XCloseDisplay(display);
  return 0;
}
