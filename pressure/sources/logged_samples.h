// SPDX-License-Identifier: MIT
// The samples of a log as its rows come: each sample's time and its series' values (NaN for a
// gap) in 64 kB blocks, the summary each series' plot columns are read from, and where runs
// begin. A timestamp and three values take 32 bytes, their summaries about 3 more.
#pragma once

#include <cstddef>
#include <vector>

#include "pressure/chunked_values.h"
#include "pressure/series.h"
#include "pressure/sources/log_format.h"
#include "pressure/value_envelope.h"

struct LoggedSamples {
  int series_count = 0;
  ChunkedValues times;  // seconds since the epoch, in the log's order (which may go back)
  ChunkedValues values[max_series];
  EnvelopeIndex envelopes[max_series];
  // The positions of the samples that begin a run after the one before it ended.
  std::vector<std::size_t> run_starts;
  bool run_ended = false;  // the last row taken ended a run
};

// Empties `samples` for a log of `series_count` columns.
void reset_logged_samples(LoggedSamples& samples, int series_count);

// A sample row is stored; a run end makes the next sample begin a run.
void add_log_row(LoggedSamples& samples, const LogRow& row);

inline std::size_t sample_count(const LoggedSamples& samples) { return samples.times.size(); }
