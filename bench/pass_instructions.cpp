// SPDX-License-Identifier: MIT
// Runs passes of one kind on the real main window, so that callgrind can count the client's
// instructions for exactly those passes (run_passes is the only function it needs to collect):
//   valgrind --tool=callgrind --toggle-collect='run_passes*' bench_pass_instructions
//     [--theme NAME] KIND COUNT
// KIND: tick (one live sample from fixture pressure files, then the redraw), steady (the same
// once the history holds more samples than the graph shows, so the plot stays), motion-plot (one
// pointer motion over the plot), motion-outside (one motion over the empty strip below the
// buttons), unchanged (a pass with nothing changed). Prints the number of passes run.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/input_dispatch.h"
#include "app/main_window.h"
#include "app/redraw.h"
#include "app/startup.h"
#include "app/version.h"
#include "bench/main_window_session.h"
#include "frame/frame_state.h"
#include "frame/options.h"
#include "pressure/live_watch.h"
#include "pressure/pressure_source.h"
#include "toolkit/x_errors.h"

namespace {

bool write_fixture(const std::string& directory) {
  const char* const files[][2] = {{"cpu",
                                   "some avg10=1.25 avg60=0.80 avg300=0.40 total=123456\n"
                                   "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"},
                                  {"memory",
                                   "some avg10=0.50 avg60=0.30 avg300=0.10 total=65432\n"
                                   "full avg10=0.25 avg60=0.10 avg300=0.05 total=32100\n"},
                                  {"io",
                                   "some avg10=3.00 avg60=2.00 avg300=1.00 total=987654\n"
                                   "full avg10=1.50 avg60=1.00 avg300=0.50 total=456789\n"}};
  for (const auto& file : files) {
    std::FILE* out = std::fopen((directory + "/" + file[0]).c_str(), "w");
    if (!out) return false;
    std::fputs(file[1], out);
    std::fclose(out);
  }
  return true;
}

void move_pointer(int x, int y) {
  XMotionEvent motion{};
  motion.type = MotionNotify;
  motion.display = display;
  motion.window = main_window;
  motion.x = x;
  motion.y = y;
  dispatch_motion(motion);
}

void one_pass(const std::string& kind, int n) {
  if (kind == "tick" || kind == "steady") {
    take_live_sample(main_pressure);
    redraw_all();
  } else if (kind == "motion-plot") {
    move_pointer(100 + n % 800, 200);
  } else if (kind == "motion-outside") {
    move_pointer(100 + n % 800, 590);
  } else {
    redraw_all();
  }
  XSync(display, False);
}

}  // namespace

// Not static and not inlined, so that callgrind can collect exactly this.
__attribute__((noinline)) void run_passes(const std::string& kind, int count) {
  for (int n = 0; n < count; ++n) one_pass(kind, n);
}

int main(int argc, char** argv) {
  std::string theme;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--theme") == 0) {
    theme = argv[2];
    first = 3;
  }
  if (argc != first + 2) {
    std::fputs("usage: bench_pass_instructions [--theme NAME] KIND COUNT\n", stderr);
    return 2;
  }
  char directory[] = "/tmp/stallviz-passes-XXXXXX";
  if (!mkdtemp(directory) || !write_fixture(directory)) return 1;
  pressure_source.directory = directory;
  if (!open_main_window(theme)) {
    std::fputs("bench_pass_instructions: cannot open the main window on $DISPLAY\n", stderr);
    return 1;
  }
  start_live_watch(main_pressure);  // a watch with a header and the first frame
  const int history = std::string(argv[first]) == "steady" ? 130 : 30;  // a history to graph
  for (int warm = 0; warm < history; ++warm) one_pass("tick", warm);
  one_pass(argv[first], 0);  // the first pass of the kind is not counted
  const int count = std::atoi(argv[first + 1]);
  run_passes(argv[first], count);
  std::printf("%d\n", count);
  for (const char* file : {"cpu", "memory", "io"})
    std::remove((std::string(directory) + "/" + file).c_str());
  rmdir(directory);
  return 0;
}
