// SPDX-License-Identifier: MIT
// Everything remembered about pressure: the series chosen, the selection, the latest reads and
// the history. A sample is one value (or a gap) per chosen series and its time, whatever source
// handed it; everything after append_sample is the same for every source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pressure/chunked_values.h"
#include "pressure/resources.h"
#include "pressure/series.h"

// One sample as the list shows it, put together from the history (sample_row).
struct SampleRow {
  std::int32_t index = 0;  // 1 for the first sample after a clear
  double t = 0;            // seconds since watch_start
  double values[max_series] = {};  // one per chosen series, in choice order; NaN: a gap
};

struct MinMax {
  double min = 0;
  double max = 0;
};

// The minimum and maximum of the values (gaps left out) among the first `count` entries of one
// history, kept up to date as samples are appended: the summary asks for them every tick, and
// the history has no limit.
struct RunningRange {
  MinMax range;
  std::size_t count = 0;
  bool has_value = false;
};

// One burst a trigger reported, on the history's clock.
struct BurstEvent {
  int resource = 0;
  double t = 0;                     // seconds since watch_start
  std::int32_t samples_before = 0;  // sample_count when it came
};

// Invariant: there is one series_history list and one series_ranges entry per chosen series,
// and every list and sample_times have sample_count entries each. They change only through
// set_series_choice, append_sample and clear_history, which keep series_ranges in step. A
// sample's number is its position plus one, so it is not stored.
struct PressureState {
  PressureState();  // the default choice, selected as the resource table starts it

  SeriesChoice choice;
  SeriesTexts texts;  // of the choice
  // Ticked in the check buttons; never for a resource that takes no part in the choice.
  bool selected[psi_resource_count];
  bool has_reading[psi_resource_count] = {};  // `latest` holds a read of it that parsed
  PsiReading latest[psi_resource_count] = {};
  // The live watch's latest read of every resource it reads (those that take part, and those
  // in extra_reads) and the one before it, each with its time and outcome: every series of
  // those resources, plotted or not, follows from the two (series_value).
  ResourceReading readings[psi_resource_count] = {};
  ResourceReading readings_before[psi_resource_count] = {};
  // Resources read every tick though no chosen series needs them, for whoever computes series
  // of its own from the readings; a failed read of one alone is not said.
  bool extra_reads[psi_resource_count] = {};
  // A read that failed has been said on standard error; cleared by the next read that works.
  bool read_failure_told[psi_resource_count] = {};
  std::vector<ChunkedValues> series_history;  // in choice order
  ChunkedValues sample_times;  // seconds since watch_start
  std::int32_t sample_count = 0;
  double watch_start = 0;
  bool watch_start_set = false;  // by a live watch's start or the example; bursts are timed then
  bool live_watch_on = false;
  bool data_is_live = false;
  std::vector<RunningRange> series_ranges;
  // Resources with an armed trigger: only their burst counts join the summary.
  bool bursts_watched[psi_resource_count] = {};
  // The bursts of a live history, in the order they came; cleared with it.
  std::vector<BurstEvent> bursts;
  std::int32_t burst_counts[psi_resource_count] = {};
};

// The one pressure state of the process (main thread only).
extern PressureState pressure_state;

struct PressureContext;

// Sets what is plotted, before anything was recorded: the selection starts anew from the
// resource table, for the resources that take part.
void set_series_choice(PressureState& state, const SeriesChoice& choice);

// Empties the history and gives its memory back.
void clear_history(PressureState& state);

// The sample at `position` (0 for the first); defined for position < sample_times.size().
SampleRow sample_row(const PressureState& state, std::size_t position);

bool any_selected(const PressureState& state);
// Whether the live watch reads the resource: a chosen series or extra_reads needs it.
bool reads_resource(const PressureState& state, int resource);
// Whether chosen series k is shown: its resource is selected.
bool series_shown(const PressureState& state, int k);

// The console line of one sample ("" when nothing is selected) and its status text; `values`
// holds one per chosen series.
std::string format_sample_line(const PressureState& state, const double values[], double t);
std::string format_sample_status(const PressureState& state, std::int32_t index,
                                 const double values[]);

// Records one sample, one value (NaN: a gap) per chosen series in choice order, prints its
// console line and sets the status text.
void append_sample(PressureContext& context, const double values[], double t);

// The smallest and largest value of series k's history, gaps left out; false when it holds
// none.
bool history_range(const PressureState& state, int series, MinMax& range);
// history_range's bounds; defined only for a history that holds a value.
MinMax history_min_max(const PressureState& state, int series);

// Monotonic clock in seconds, and in whole microseconds.
double monotonic_seconds();
std::int64_t monotonic_microseconds();
