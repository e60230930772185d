// SPDX-License-Identifier: MIT
// Redraw passes of the real main window (flat, or themed with --theme NAME): composed anew,
// after one pointer motion, after a zoom of the graph, and with nothing changed; and text
// measurement hits and misses, against the X server in $DISPLAY. With --log FILE the window shows
// that recorded log, as STALLVIZ_REPLAY shows it, instead of the example data.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/redraw.h"
#include "app/startup.h"
#include "app/version.h"
#include "bench/main_window_session.h"
#include "frame/frame_state.h"
#include "frame/options.h"
#include "pressure/live_watch.h"
#include "pressure/sources/log_feed.h"
#include "pressure/sources/sample_source.h"
#include "toolkit/text.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/x_errors.h"

namespace {

// Takes "--NAME VALUE" out of the arguments; the rest is for Google Benchmark.
std::string take_option(int& argc, char** argv, const char* name) {
  std::string value;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0 && i + 1 < argc) {
      value = argv[++i];
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return value;
}

LogFeed replay;

// The example data, or the whole log read in as the program reads it.
bool open_window_with_content(const std::string& theme, const std::string& log) {
  std::string error;
  if (!log.empty() && !open_replay_source(replay.source, log, error)) {
    std::fprintf(stderr, "bench_redraw: %s\n", error.c_str());
    return false;
  }
  if (!open_main_window(theme, &replay)) return false;
  if (log.empty())
    show_example_data(main_pressure);  // a graph and a list with content
  else
    start_samples(main_pressure);
  return true;
}

// A background one step off every other pass: the frame cannot be kept, all is composed anew.
void redraw_pass(benchmark::State& state) {
  const unsigned long background = window_background;
  long n = 0;
  for (auto _ : state) {
    window_background = background ^ static_cast<unsigned long>(++n & 1);
    redraw_all();
    XSync(display, False);  // the pass is done when the server has drawn it
  }
  window_background = background;
}

// What one pointer motion over the graph costs: the crosshair moves, the rest stays.
void motion_pass(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    graph_motion(*graph, 100 + (++n % 800), 200);
    redraw_all();
    XSync(display, False);
  }
}

// A zoom and its undoing by turns: every pass shows other points, so nothing of the graph's
// last draw can be reused.
void zoom_pass(benchmark::State& state) {
  long n = 0;
  for (auto _ : state) {
    if (++n % 2)
      zoom(*graph, 0.8, 0.5);
    else
      reset_view(*graph);
    redraw_all();
    XSync(display, False);
  }
}

void unchanged_pass(benchmark::State& state) {
  for (auto _ : state) {
    redraw_all();
    XSync(display, False);
  }
}

void text_width_hit(benchmark::State& state) {
  XFontStruct* font = main_context.styles.empty() ? nullptr : main_context.styles[0].font;
  for (auto _ : state) benchmark::DoNotOptimize(text_width(font, "Show example data"));
}

void text_width_miss(benchmark::State& state) {
  XFontStruct* font = main_context.styles.empty() ? nullptr : main_context.styles[0].font;
  long n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(text_width(font, "sample " + std::to_string(n++)));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string theme = take_option(argc, argv, "--theme");
  const std::string log = take_option(argc, argv, "--log");
  if (!open_window_with_content(theme, log)) {
    std::fprintf(stderr, "bench_redraw: cannot open the main window on $DISPLAY\n");
    return 1;
  }
  const std::string look = theme.empty() ? "flat" : "themed";
  benchmark::RegisterBenchmark(("RedrawPass/" + look).c_str(), redraw_pass)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("MotionPass/" + look).c_str(), motion_pass)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("UnchangedPass/" + look).c_str(), unchanged_pass)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(("ZoomPass/" + look).c_str(), zoom_pass)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("TextWidth/hit", text_width_hit);
  benchmark::RegisterBenchmark("TextWidth/miss", text_width_miss);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
