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
#include "pressure/value_envelope.h"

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

// Invariant: there is one series_history list, one series_envelopes index and one
// series_ranges entry per chosen series, and every list, index and sample_times have
// sample_count entries each. They change only through set_series_choice, store_sample (and
// append_sample) and clear_history, which keep the indexes and ranges in step. A sample's number
// is its position plus one, so it is not stored.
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
  // The smallest and largest value of every stretch of each list (value_envelope.h), so that a
  // graph of any length is drawn column by column.
  std::vector<EnvelopeIndex> series_envelopes;
  ChunkedValues sample_times;  // seconds since watch_start (or since calendar_origin)
  std::int32_t sample_count = 0;
  // Bumped by every clear: with sample_count, it tells whether the history is still the one a
  // view was made from.
  std::uint64_t history_generation = 0;
  // The positions of the samples that begin a run after the one before it ended (a log's
  // "shutdown" row): no line joins such a sample to the one before it.
  std::vector<std::size_t> run_starts;
  bool run_ended = false;  // the next sample stored begins a run
  // Set by a source whose samples carry calendar times (a recorded log): t = 0 stands for
  // calendar_origin, in seconds since the epoch. The views then show every sample, labelled
  // with its local time of day, and the full label the last sample's values, since no reads of
  // the files come with them.
  bool calendar_times = false;
  std::int64_t calendar_origin = 0;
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

// Empties the history and gives its memory back; its samples carry no calendar times then.
void clear_history(PressureState& state);

// The sample at `position` (0 for the first); defined for position < sample_times.size().
SampleRow sample_row(const PressureState& state, std::size_t position);
// Its calendar time, in seconds since the epoch, where the samples carry calendar times.
inline std::int64_t sample_calendar_time(const PressureState& state, std::size_t position) {
  return state.calendar_origin + static_cast<std::int64_t>(state.sample_times[position]);
}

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
// Records one sample as append_sample does, without a word: for a source that hands many at
// once (a log as it is read).
void store_sample(PressureState& state, const double values[], double t);
// The run of samples ends here: the next one stored begins another, not joined to this one.
void end_run(PressureState& state);

// The smallest and largest value of series k's history, gaps left out; false when it holds
// none.
bool history_range(const PressureState& state, int series, MinMax& range);
// history_range's bounds; defined only for a history that holds a value.
MinMax history_min_max(const PressureState& state, int series);

// Monotonic clock in seconds, and in whole microseconds.
double monotonic_seconds();
std::int64_t monotonic_microseconds();
