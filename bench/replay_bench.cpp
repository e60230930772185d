// SPDX-License-Identifier: MIT
// The costs of a recorded log, for run_bench.sh:
//   bench_replay --write FILE SAMPLES   a log of SAMPLES rows a second apart, in the writer's
//                                       format: six waves over the log, a run ends every day,
//                                       and io has a gap every 997th row
//   bench_replay FILE [PASSES]          loads it and prints one line: samples=, load_cpu_ms=
//                                       (CPU time of open and read), added_bytes= (resident
//                                       memory the load added), columns_us= (median time of
//                                       the plot columns of all samples at the program's plot
//                                       width, three series) and walk_us= (a min/max walk over
//                                       every sample of the three series, for scale)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "pressure/sample_history.h"
#include "pressure/sources/log_feed.h"
#include "pressure/sources/replay_source.h"

namespace {

// The program's plot: a 920-pixel graph less its 56-pixel margin and 8 on the right.
constexpr int plot_pixels = 856;

double cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long resident_bytes() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) std::abort();
  std::fclose(statm);
  return resident * sysconf(_SC_PAGESIZE);
}

// Six rising waves over the whole log, whatever its length, so that every log draws the same
// picture and a longer one costs only what its length costs.
void write_row(std::FILE* out, std::time_t time, const char* event, long i, long samples) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
  if (event[1] == 'h') {  // shutdown
    std::fprintf(out, "%s,stallviz,shutdown,,,\n", stamp);
    return;
  }
  const long period = std::max(samples / 6, 1L);
  const double wave = static_cast<double>(i % period) * 100.0 / static_cast<double>(period);
  std::fprintf(out, "%s,stallviz,sample,%.2f,%.2f,", stamp, wave / 4, wave / 20);
  if (i % 997 != 0) std::fprintf(out, "%.2f", 100 - wave);
  std::fputc('\n', out);
}

int write_log(const char* path, long samples) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) return 1;
  std::fputs("timestamp,app,event,psi_cpu_some_avg10,psi_mem_some_avg10,psi_io_some_avg10\n", out);
  const std::time_t start = 1709596800;  // 2024-03-05T00:00:00Z
  for (long i = 0; i < samples; ++i) {
    write_row(out, start + i, "sample", i, samples);
    if (i % 86400 == 86399) write_row(out, start + i, "shutdown", i, samples);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

template <class Pass>
double median_us(int passes, Pass pass) {
  std::vector<double> times;
  for (int p = 0; p < passes; ++p) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double columns_pass(const PressureState& samples, std::vector<ColumnEnvelope>& envelopes) {
  const int count = samples.sample_count;
  const std::vector<PlotColumn> columns = plot_columns(0, double{plot_pixels} / count, 0, count);
  double sum = 0;
  for (std::size_t k = 0; k < samples.series_history.size(); ++k) {
    column_envelopes(samples.series_history[k], samples.series_envelopes[k], columns,
                     samples.run_starts, envelopes);
    sum += envelopes[envelopes.size() / 2].max;
  }
  return sum;
}

double walk_pass(const PressureState& samples) {
  double sum = 0;
  for (const ChunkedValues& history : samples.series_history) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (double v : history) {
      if (v < low) low = v;
      if (v > high) high = v;
    }
    sum += high - low;
  }
  return sum;
}

int measure(const char* path, int passes) {
  const long resident_before = resident_bytes();
  const double cpu_before = cpu_ms();
  ReplaySource source;
  PressureState samples;  // the history, fed as the program feeds it
  std::string error;
  if (!open_replay_source(source, path, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  set_series_choice(samples, source.columns);
  samples.calendar_times = true;
  read_replay(source, std::numeric_limits<std::size_t>::max(),
              [&samples](const LogRow& row) { store_log_row(samples, row); });
  const double load_ms = cpu_ms() - cpu_before;
  const long added = resident_bytes() - resident_before;
  std::vector<ColumnEnvelope> envelopes;
  volatile double sink = 0;
  const double columns_us =
      median_us(passes, [&] { sink = sink + columns_pass(samples, envelopes); });
  const double walk_us = median_us(passes, [&] { sink = sink + walk_pass(samples); });
  std::printf("samples=%zu load_cpu_ms=%.0f added_bytes=%ld columns_us=%.1f walk_us=%.1f\n",
              static_cast<std::size_t>(samples.sample_count), load_ms, added, columns_us, walk_us);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write") return write_log(argv[2], std::atol(argv[3]));
  if (argc == 2 || argc == 3) return measure(argv[1], argc == 3 ? std::atoi(argv[2]) : 101);
  std::fputs("usage: bench_replay --write FILE SAMPLES | bench_replay FILE [PASSES]\n", stderr);
  return 2;
}
