// SPDX-License-Identifier: MIT
// Console reports: the history header, sparklines, the final avg60/avg300 report, selftest.
#include "pressure/reports.h"

#include <cmath>

#include "pressure/pressure_context.h"
#include "pressure/resources.h"
#include "pressure/sample_history.h"
#include "pressure/text_format.h"
#include "toolkit/widgets/label.h"

// U+2581 to U+2588, three bytes each in UTF-8.
static const char sparkline_glyphs[] = "▁▂▃▄▅▆▇█";

std::string format_history_header(const PressureState& state) {
  std::string text = format_text("%7s", "t(s)");
  for (int r = 0; r < psi_resource_count; ++r)
    if (state.selected[r]) text += format_text(" %12s", psi_resources[r].name);
  return text + "   (avg10 some-stall %)\n";
}

// Rounds half up onto 0..7; the clamp is done in double so a NaN value also lands on 0.
static int glyph_index(double value, double min, double max) {
  if (!(max - min > 0)) return 0;
  double k = std::trunc((value - min) / (max - min) * 7 + 0.5);
  if (!(k >= 0)) return 0;
  if (k > 7) return 7;
  return static_cast<int>(k);
}

// The same line from an array or from the chunked history, value for value.
template <typename Values>
static std::string sparkline_of(Values first, Values last, const char* label) {
  std::string text = format_text("%-8s ", label);
  if (first == last) return text + "(no samples)\n";
  double min = *first;
  double max = *first;
  for (Values at = first; at != last; ++at) {
    if (*at < min) min = *at;
    if (*at > max) max = *at;
  }
  for (Values at = first; at != last; ++at)
    text.append(sparkline_glyphs + 3 * glyph_index(*at, min, max), 3);
  return text + format_text("  min %.2f%%  max %.2f%%\n", min, max);
}

std::string format_sparkline(const double* values, int count, const char* label) {
  return sparkline_of(values, values + (count > 0 ? count : 0), label);
}

std::string format_history(const PressureState& state) {
  std::string text = "history (avg10 some-stall %):\n";
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.selected[r]) continue;
    const ChunkedValues& history = state.avg10_history[r];
    text += sparkline_of(history.begin(), history.end(), psi_resources[r].name);
  }
  return text;
}

std::string format_final_report(const PressureState& state,
                                const PsiReading readings[psi_resource_count],
                                const bool ok[psi_resource_count]) {
  std::string text = "final avg60/avg300 (some):\n";
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.selected[r] || !ok[r]) continue;
    const PsiReading& reading = readings[r];
    text += format_text("  %-7s some avg60=%5.2f%% avg300=%5.2f%%", psi_resources[r].name,
                        reading.some_avg60, reading.some_avg300);
    if (reading.has_full)
      text += format_text("  full avg60=%5.2f%% avg300=%5.2f%%", reading.full_avg60,
                          reading.full_avg300);
    text += "\n";
  }
  return text;
}

static std::string format_selftest_line(const char* name, const PsiReading& reading) {
  std::string line =
      format_text("%-7s some avg10=%5.2f%% avg60=%5.2f%% avg300=%5.2f%% total=%lluus", name,
                  reading.some_avg10, reading.some_avg60, reading.some_avg300,
                  static_cast<unsigned long long>(reading.some_total));
  if (reading.has_full)
    line += format_text(" | full avg10=%5.2f%% avg60=%5.2f%% total=%lluus", reading.full_avg10,
                        reading.full_avg60, static_cast<unsigned long long>(reading.full_total));
  return line + "\n";
}

// The first resource's latest value ahead of five made-up ones.
static std::string format_selftest_sparkline(const PressureSource& source) {
  const PsiResource& first = psi_resources[0];
  double values[6] = {1.0, 2.5, 0.5, 4.0, 3.0, 2.0};
  PsiReading reading;
  if (read_psi(pressure_file_name(source, first).c_str(), reading, source.directory) == 0)
    values[0] = plotted_value(first, reading);
  return format_sparkline(values, 6, first.name);
}

static std::string format_selftest_missing_line(const PressureSource& source,
                                                const PsiResource& resource) {
  return format_text("%-7s %s/%s not available\n", resource.name, source.shown_name.c_str(),
                     pressure_file_name(source, resource).c_str());
}

std::string format_selftest(const PressureSource& source) {
  std::string text = "stallviz --selftest\n";
  std::string files_read;  // named only for a cgroup: /proc/pressure is implied
  for (const PsiResource& resource : psi_resources) {
    PsiReading reading;
    if (read_psi(pressure_file_name(source, resource).c_str(), reading, source.directory) != 0) {
      text += format_selftest_missing_line(source, resource);
      continue;
    }
    files_read += (files_read.empty() ? "read from " : ", ") + pressure_file_path(source, resource);
    text += format_selftest_line(resource.name, reading);
  }
  if (!files_read.empty()) {
    if (!source.cgroup.empty()) text += files_read + "\n";
    text += format_selftest_sparkline(source);
  } else {
    text +=
        "no PSI data on this host (kernel < 4.20 or PSI disabled).\n"
        "stallviz degrades gracefully: nothing to graph, exit 0.\n";
  }
  return text + "SELFTEST OK\n";
}

void print_history_header(PressureContext& context) {
  write_and_flush(context.out, format_history_header(*context.state));
}

void print_history(PressureContext& context) {
  write_and_flush(context.out, format_history(*context.state));
}

void print_sparkline(PressureContext& context, const double* values, int count,
                     const char* label) {
  write_and_flush(context.out, format_sparkline(values, count, label));
}

void print_final_report(PressureContext& context, const PsiReading readings[psi_resource_count],
                        const bool ok[psi_resource_count]) {
  write_and_flush(context.out, format_final_report(*context.state, readings, ok));
}

void run_selftest(PressureContext& context) {
  write_and_flush(context.out, format_selftest(*context.source));
  if (context.status_label) set_text(*context.status_label, "selftest: PASS");
  if (context.redraw) context.redraw();
}
