// SPDX-License-Identifier: MIT
// Everything remembered about pressure: the selection, the latest readings and the history.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pressure/chunked_values.h"
#include "pressure/resources.h"

// One sample as the list shows it, put together from the history (sample_row).
struct SampleRow {
  std::int32_t index = 0;  // 1 for the first sample after a clear
  double t = 0;            // seconds since watch_start
  double avg10[psi_resource_count] = {};
};

struct MinMax {
  double min = 0;
  double max = 0;
};

// The minimum and maximum of the first `count` values of one history, kept up to date as
// samples are appended: the summary asks for them every tick, and the history has no limit.
struct RunningRange {
  MinMax range;
  std::size_t count = 0;
};

// One burst a trigger reported, on the history's clock.
struct BurstEvent {
  int resource = 0;
  double t = 0;                     // seconds since watch_start
  std::int32_t samples_before = 0;  // sample_count when it came
};

// Invariant: every avg10_history list and sample_times have sample_count entries each.
// They change only through append_sample and clear_history, which keep avg10_ranges in step.
// A sample's number is its position plus one, so it is not stored.
struct PressureState {
  PressureState();  // the selection as the resource table starts it

  bool selected[psi_resource_count];
  bool has_reading[psi_resource_count] = {};
  PsiReading latest[psi_resource_count] = {};
  ChunkedValues avg10_history[psi_resource_count];
  ChunkedValues sample_times;  // seconds since watch_start
  std::int32_t sample_count = 0;
  double watch_start = 0;
  bool watch_start_set = false;  // by a live watch's start or the example; bursts are timed then
  bool live_watch_on = false;
  bool data_is_live = false;
  RunningRange avg10_ranges[psi_resource_count];
  // Resources with an armed trigger: only their burst counts join the summary.
  bool bursts_watched[psi_resource_count] = {};
  // The bursts of a live history, in the order they came; cleared with it.
  std::vector<BurstEvent> bursts;
  std::int32_t burst_counts[psi_resource_count] = {};
};

// The one pressure state of the process (main thread only).
extern PressureState pressure_state;

struct PressureContext;

// Empties the history and gives its memory back.
void clear_history(PressureState& state);

// The sample at `position` (0 for the first); defined for position < sample_times.size().
SampleRow sample_row(const PressureState& state, std::size_t position);

bool any_selected(const PressureState& state);

// The console line of one sample ("" when nothing is selected) and its status text.
std::string format_sample_line(const PressureState& state, const double values[psi_resource_count],
                               double t);
std::string format_sample_status(const PressureState& state, std::int32_t index,
                                 const double values[psi_resource_count]);

// Records one sample of every resource, prints its console line and sets the status text.
void append_sample(PressureContext& context, const double values[psi_resource_count], double t);

// Defined only for a non-empty history.
MinMax history_min_max(const PressureState& state, int resource);

// Monotonic clock in seconds.
double monotonic_seconds();
