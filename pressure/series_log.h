// SPDX-License-Identifier: MIT
// What the CSV log records of the chosen series: its columns, and one row's cells read from the
// pressure source on the background worker's thread, with the sampler's own previous reads for
// the exact shares over its own interval.
#pragma once

#include <string>
#include <vector>

#include "pressure/pressure_source.h"
#include "pressure/series.h"

// One column per chosen series: "psi_cpu_some_avg10", "psi_mem_full_exact", ...
std::vector<std::string> series_log_columns(const SeriesChoice& choice);

struct SeriesLogSampler {
  SeriesChoice choice;
  PressureSource source;
  ResourceReading before[psi_resource_count];  // the last row's read, for the exact shares
  int shortage = 0;  // EMFILE or ENFILE when the last row's files could not all be opened
};

// One cell per chosen series: an average is the kernel's own text of it; an exact share since
// the sampler's previous read is written with two decimals. Empty where there is no value;
// `shortage` tells whether a file could not be opened for want of descriptors.
std::vector<std::string> sample_log_cells(SeriesLogSampler& sampler);
