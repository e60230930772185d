// SPDX-License-Identifier: MIT
// The pressure resources stallviz shows, one row each: every per-resource name, colour, count
// and array in the program derives from this table, in its order.
#pragma once

#include <iterator>
#include <string>

#include "pressure/psi_reader.h"
#include "toolkit/rgb.h"

constexpr int example_sample_count = 8;

// What the example sequence shows for one resource: its plotted values, its full avg10 and
// the readings of its final report.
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
  const char* column_title;  // in the sample list
  const char* csv_column;    // in the CSV log's header
  const char* series_name;   // in the graph's legend
  Rgb series_color;
  PsiLineKind line;  // the line and average that are plotted, listed and summed up
  PsiAverage average;
  bool selected_at_start;
  ExampleData example;
};

inline constexpr PsiResource psi_resources[] = {
    {"cpu", "cpu", "CPU", "CPU%", "psi_cpu_some_avg10", "cpu some avg10", {200, 30, 30},
     PsiLineKind::some, PsiAverage::avg10, true,
     {{1.0, 2.5, 0.5, 4.0, 3.0, 2.0, 1.5, 2.75}, 0.0, 2.10, 1.85, 0.05, 0.02}},
    {"memory", "memory", "MEM", "MEM%", "psi_mem_some_avg10", "memory some avg10",
     {30, 120, 200}, PsiLineKind::some, PsiAverage::avg10, true,
     {{0.1, 0.3, 0.2, 0.8, 0.6, 0.4, 0.25, 0.5}, 0.0, 0.35, 0.30, 0.10, 0.08}},
    {"io", "io", "IO", "IO%", "psi_io_some_avg10", "io some avg10", {30, 160, 60},
     PsiLineKind::some, PsiAverage::avg10, true,
     {{5.0, 12.0, 3.0, 20.0, 15.0, 8.0, 6.0, 10.0}, 0.5, 9.50, 8.75, 2.00, 1.50}},
};

constexpr int psi_resource_count = static_cast<int>(std::size(psi_resources));

// The row named `name` ("cpu", "memory", ...); -1 when there is none.
int resource_named(const std::string& name);
// "cpu, memory or io": every row's name, for the messages that list them.
std::string resource_names();

// The value a resource's graph, list and reports show for one reading.
inline double plotted_value(const PsiResource& resource, const PsiReading& reading) {
  return psi_average(reading, resource.line, resource.average);
}
