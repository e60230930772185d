// SPDX-License-Identifier: MIT
// The pressure resources stallviz knows, one row each: every per-resource name, colour, count
// and array in the program derives from this table, in its order.
#pragma once

#include <iterator>
#include <limits>
#include <string>

#include "pressure/psi_reader.h"
#include "toolkit/rgb.h"

constexpr int example_sample_count = 8;

// A sample's value where a series has none: NaN, which every view shows as a gap.
inline constexpr double gap_value = std::numeric_limits<double>::quiet_NaN();

// What the example sequence shows for one resource: the avg10 of its read line per sample, its
// full avg10 and the readings of its final report.
struct ExampleData {
  double values[example_sample_count];
  double full_avg10;
  double some_avg60;
  double some_avg300;
  double full_avg60;
  double full_avg300;
};

struct PsiResource {
  const char* file_name;     // in the pressure directory
  const char* name;          // in the reports, status lines, summary and full label
  const char* caption;       // of its check button
  const char* title_name;    // in the window's title
  const char* column_title;  // in the sample list, for its "some avg10"
  const char* csv_prefix;    // of its CSV columns: "psi_cpu" in "psi_cpu_some_avg10"
  Rgb series_color;
  // The line a read must find: "some" where the kernel writes both, "full" where it writes
  // only that one (irq), so no series of the other line can be chosen.
  PsiLineKind line;
  // One of the files every kernel with PSI has: its "some avg10" is plotted when nothing is
  // chosen, and triggers may watch it. The others take part only when a series chooses them.
  bool core;
  bool selected_at_start;
  ExampleData example;
};

inline constexpr PsiResource psi_resources[] = {
    {"cpu", "cpu", "CPU", "CPU", "CPU%", "psi_cpu", {200, 30, 30}, PsiLineKind::some, true, true,
     {{1.0, 2.5, 0.5, 4.0, 3.0, 2.0, 1.5, 2.75}, 0.0, 2.10, 1.85, 0.05, 0.02}},
    {"memory", "memory", "MEM", "memory", "MEM%", "psi_mem", {30, 120, 200}, PsiLineKind::some,
     true, true, {{0.1, 0.3, 0.2, 0.8, 0.6, 0.4, 0.25, 0.5}, 0.0, 0.35, 0.30, 0.10, 0.08}},
    {"io", "io", "IO", "IO", "IO%", "psi_io", {30, 160, 60}, PsiLineKind::some, true, true,
     {{5.0, 12.0, 3.0, 20.0, 15.0, 8.0, 6.0, 10.0}, 0.5, 9.50, 8.75, 2.00, 1.50}},
    // Linux 6.1 and later with CONFIG_IRQ_TIME_ACCOUNTING: time lost to interrupts, which
    // stalls every task at once, so the file has only a "full" line. Its example has a read
    // that failed (the gap at sample 5), to show what one looks like.
    {"irq", "irq", "IRQ", "IRQ", "IRQ%", "psi_irq", {150, 60, 170}, PsiLineKind::full, false,
     true, {{0.2, 0.4, 0.1, 1.2, gap_value, 0.5, 0.3, 0.6}, 0.6, 0.0, 0.0, 0.45, 0.30}},
};

constexpr int psi_resource_count = static_cast<int>(std::size(psi_resources));

// The row named `name` ("cpu", "memory", ...); -1 when there is none.
int resource_named(const std::string& name);
// "cpu, memory, io or irq": the names of every row, or of the core rows alone, for the
// messages that list them.
std::string resource_names(bool core_only = false);

// Whether the row's file has the line: every file has the row's own, and a "some" file a
// "full" one where the kernel writes it (has_full).
bool reading_has_line(const PsiResource& resource, const PsiReading& reading, PsiLineKind line);
