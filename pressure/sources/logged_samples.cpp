// SPDX-License-Identifier: MIT
// Storing a log's rows as samples, runs and plot summaries.
#include "pressure/sources/logged_samples.h"

void reset_logged_samples(LoggedSamples& samples, int series_count) {
  samples.series_count = series_count;
  samples.times.clear();
  // Goes over all max_series slots, as the log before may have had more columns than this one.
  for (int k = 0; k < max_series; ++k) {
    samples.values[k].clear();
    samples.envelopes[k].clear();
  }
  samples.run_starts.clear();
  samples.run_ended = false;
}

void add_log_row(LoggedSamples& samples, const LogRow& row) {
  if (row.kind == LogRowKind::run_end) {
    samples.run_ended = true;
    return;
  }
  // The size before the push is the new sample's index: after three samples and a "shutdown", 3 is
  // noted. Repeated run ends note one start, and a run end before any sample notes none.
  if (samples.run_ended && !samples.times.empty())
    samples.run_starts.push_back(samples.times.size());
  samples.run_ended = false;
  samples.times.push_back(static_cast<double>(row.time));
  for (int k = 0; k < samples.series_count; ++k) {
    samples.values[k].push_back(row.values[k]);
    samples.envelopes[k].push_back(row.values[k]);
  }
}
