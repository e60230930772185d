// SPDX-License-Identifier: MIT
// Display-free hot paths: reading the three pressure files, refreshing the views from the
// history, formatting pressure values, and writing a window-sized PNG.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/png_writer.h"
#include "pressure/fixed_decimal.h"
#include "pressure/pressure_context.h"
#include "pressure/psi_reader.h"
#include "pressure/resources.h"
#include "pressure/sample_history.h"
#include "pressure/view_refresh.h"
#include "toolkit/display_context.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

namespace {

// The directory and its three files are made on the first call and shared by later ones, so setup
// happens once per process. Without a directory there is nothing to measure, and the run aborts.
std::string fixture_directory() {
  static std::string dir = [] {
    char pattern[] = "/tmp/stallviz-bench-psi-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    for (const char* r : {"cpu", "memory", "io"}) {
      std::FILE* f = std::fopen((std::string(pattern) + "/" + r).c_str(), "w");
      std::fputs("some avg10=1.25 avg60=0.80 avg300=0.40 total=123456\n"
                 "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", f);
      std::fclose(f);
    }
    return std::string(pattern);
  }();
  return dir;
}

// Reads only the resources marked core, the ones the fixture is meant to supply. The directory
// name is fetched before the loop to keep its creation out of the timing.
void read_three_files(benchmark::State& state) {
  std::string dir = fixture_directory();
  for (auto _ : state) {
    PsiReading r[psi_resource_count];
    for (int i = 0; i < psi_resource_count; ++i)
      if (psi_resources[i].core)
        benchmark::DoNotOptimize(read_psi(psi_resources[i].file_name, r[i], dir));
  }
}

// The widgets have no parent and the context no display, so no X server is needed. The history is
// filled before the timed loop, which therefore measures only the refresh, over as many samples as
// the benchmark's argument says.
void refresh_views(benchmark::State& state) {
  DisplayContext context;
  Label summary(nullptr, 0, 0, nullptr, &context, 20, 600, 920, 28);
  GraphWidget graph(nullptr, 0, 0, nullptr, &context, 20, 100, 920, 190);
  ListView list(nullptr, 0, 0, nullptr, &context, 20, 300, 920, 230);
  Entry top(nullptr, 0, 0, nullptr, &context, 70, 545, 60, 34);
  top.text = "20";
  PressureState history;
  PressureContext pressure;
  pressure.state = &history;
  pressure.summary_label = &summary;
  pressure.graph = &graph;
  pressure.sample_list = &list;
  pressure.top_entry = &top;
  pressure.out = std::fopen("/dev/null", "w");
  for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
    // The remainder is taken before the product: i = 8 gives 0.5, 0.75 and 12.0 at time 18.
    // Periods 7, 5 and 11 repeat together only after 385 samples.
    double values[psi_resource_count] = {i % 7 * 0.5, i % 5 * 0.25, i % 11 * 1.5};
    append_sample(pressure, values, 2.0 * (i + 1));
  }
  for (auto _ : state) refresh_graph_and_list(pressure);
  std::fclose(pressure.out);
}

void png_960x680(benchmark::State& state) {
  std::vector<unsigned char> rgb(960 * 680 * 3, 0x5a);
  std::string error;
  // Each iteration writes the same path, so files do not pile up during the run.
  std::string path = fixture_directory() + "/shot.png";
  for (auto _ : state) benchmark::DoNotOptimize(write_png_rgb(path, 960, 680, rgb.data(), error));
}

// Pressure-like values: avg10 percentages with two decimals, as the status texts show them.
std::vector<double> pressure_values() {
  std::vector<double> values;
  // i = 3 gives 1337 / 100 + 0.0003 = 13.3703. The small addition puts digits past the second
  // decimal, so formatting has to round: i = 63 gives 80.7763, shown as 80.78.
  for (int i = 0; i < 64; ++i) values.push_back((i * 3779 % 10000) / 100.0 + i * 1e-4);
  return values;
}

void two_decimals_append_fixed(benchmark::State& state) {
  std::vector<double> values = pressure_values();
  std::string text;
  for (auto _ : state) {
    // Clearing normally keeps the string's capacity, so passes after the first measure formatting
    // and not allocation.
    text.clear();
    for (double v : values) append_fixed(text, v, 2);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}

// The yardstick for two_decimals_append_fixed: same values, same reused string, same item count,
// so the two rates compare directly.
void two_decimals_snprintf(benchmark::State& state) {
  std::vector<double> values = pressure_values();
  std::string text;
  for (auto _ : state) {
    text.clear();
    for (double v : values) {
      // The values stay below 101, so 32 bytes hold any of them and n is the length actually
      // written.
      char buf[32];
      int n = std::snprintf(buf, sizeof buf, "%.2f", v);
      text.append(buf, static_cast<std::size_t>(n));
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(values.size()));
}

}  // namespace

BENCHMARK(read_three_files);
BENCHMARK(two_decimals_append_fixed);
BENCHMARK(two_decimals_snprintf);
// Runs twice, with 120 and with 10000 samples, to show how the cost grows with the history.
BENCHMARK(refresh_views)->Arg(120)->Arg(10000);
BENCHMARK(png_960x680)->Unit(benchmark::kMillisecond);
