// SPDX-License-Identifier: MIT
// The sample history: clearing, appending with its console line and status text, statistics.
#include "pressure/sample_history.h"

#include <time.h>

#include <cmath>
#include <utility>

#include "pressure/fixed_decimal.h"
#include "pressure/pressure_context.h"
#include "pressure/text_format.h"
#include "toolkit/sizes.h"
#include "toolkit/widgets/label.h"

// Records samples in parallel lists, one per chosen series plus one of times, and words each new
// sample for the console and the status label. set_series_choice sizes the per-series lists and
// empties them; from then on store_sample adds one entry to each list and updates the value index
// and running range beside it. append_sample does the same and then reports the sample. Range
// queries are answered from the running range where it covers the whole history, and by walking
// the list otherwise. The clock functions at the end touch none of this state.
PressureState pressure_state;

// This also runs for the global object during static initialization, so nothing it calls may
// depend on another source file's globals that are initialized at run time.
PressureState::PressureState() { set_series_choice(*this, default_series_choice()); }

void set_series_choice(PressureState& state, const SeriesChoice& choice) {
  state.choice = choice;
  state.texts = series_texts(choice);
  // Both conditions are needed: irq is marked as selected at start, yet it stays unselected until
  // a series of it is chosen.
  for (int r = 0; r < psi_resource_count; ++r)
    state.selected[r] = takes_part(choice, r) && psi_resources[r].selected_at_start;
  state.series_history.resize(static_cast<std::size_t>(choice.count));
  state.series_envelopes.resize(static_cast<std::size_t>(choice.count));
  state.series_ranges.resize(static_cast<std::size_t>(choice.count));
  // Must follow the resizes, which keep the entries that already existed: clearing afterwards
  // drops values recorded under the previous choice.
  clear_history(state);
}

// The choice, the selection, the latest reads and watch_start are left as they are; only what
// belongs to the recorded samples and bursts is reset.
void clear_history(PressureState& state) {
  for (auto& history : state.series_history) history.clear();
  for (auto& envelope : state.series_envelopes) envelope.clear();
  for (auto& running : state.series_ranges) running = RunningRange{};
  state.sample_times.clear();
  state.sample_count = 0;
  // The count alone could mislead a view: ten samples, a clear and ten new samples give the same
  // sample_count but another generation.
  ++state.history_generation;
  // Swapping with a temporary releases the memory, which clear() would keep as capacity.
  std::vector<std::size_t>().swap(state.run_starts);
  state.run_ended = false;
  state.calendar_times = false;
  state.calendar_origin = 0;
  state.bursts.clear();
  for (std::int32_t& count : state.burst_counts) count = 0;
}

SampleRow sample_row(const PressureState& state, std::size_t position) {
  SampleRow row;
  row.index = static_cast<std::int32_t>(position + 1);
  row.t = state.sample_times[position];
  for (int k = 0; k < state.choice.count; ++k)
    row.values[k] = state.series_history[to_size(k)][position];
  return row;
}

bool any_selected(const PressureState& state) {
  for (bool selected : state.selected)
    if (selected) return true;
  return false;
}

bool reads_resource(const PressureState& state, int resource) {
  return takes_part(state.choice, resource) || state.extra_reads[resource];
}

// Here k is a position in the choice, not a resource row, so all series of one resource are shown
// or hidden together.
bool series_shown(const PressureState& state, int k) {
  return state.selected[state.choice.series[k].resource];
}

// " %11.2f%%" in a column of 12, or "-" at its right end for a gap.
static void append_console_value(std::string& line, double value, int width) {
  line += ' ';
  if (std::isnan(value)) {
    // With a width of 12 this is 11 blanks and the dash, as wide as a number with its percent
    // sign. The width must be at least 1, or the cast would turn a negative count into a huge one.
    line.append(static_cast<std::size_t>(width - 1), ' ');
    line += '-';
    return;
  }
  append_fixed_padded(line, value, width - 1, 2);
  line += '%';
}

std::string format_sample_line(const PressureState& state, const double values[], double t) {
  if (!any_selected(state)) return std::string();
  std::string line;
  append_fixed_padded(line, t, 7, 1);
  for (int k = 0; k < state.choice.count; ++k)
    if (series_shown(state, k))
      append_console_value(line, values[k], state.texts.console_widths[k]);
  line += '\n';
  return line;
}

std::string format_sample_status(const PressureState& state, std::int32_t index,
                                 const double values[]) {
  if (!any_selected(state))
    return format_piece(64, "sample %ld: no resources selected", static_cast<long>(index));
  std::string status = "sample ";
  append_decimal(status, index);  // an int32 always fits its piece
  status += ':';
  for (int k = 0; k < state.choice.count; ++k)
    if (series_shown(state, k))
      append_resource_percent(status, " ", state.texts.labels[k].c_str(), values[k]);
  return cut_text(std::move(status), 511);
}

// One step of the walk: a gap (NaN) is no value, and the first value seen sets both bounds.
static void widen(RunningRange& running, double value) {
  if (std::isnan(value)) return;
  if (!running.has_value) {
    running.range = MinMax{value, value};
    running.has_value = true;
    return;
  }
  if (value < running.range.min) running.range.min = value;
  if (value > running.range.max) running.range.max = value;
}

static RunningRange walk_range(const ChunkedValues& history) {
  RunningRange running;
  for (double value : history) widen(running, value);
  // Counts gaps as well, because the count is compared with the history's length to tell whether
  // the range is up to date.
  running.count = history.size();
  return running;
}

// Folding each new value into the bounds gives what walking the whole list gives. The first
// value, or a history changed some other way, is walked once and followed from there.
static void follow_last_value(RunningRange& running, const ChunkedValues& history) {
  // With 4 entries covered and 5 in the history, just the last one is folded in; with 7 in the
  // history, the range has missed some and everything is walked again.
  if (running.count == 0 || running.count + 1 != history.size()) {
    running = walk_range(history);
    return;
  }
  widen(running, history.back());
  running.count = history.size();
}

void store_sample(PressureState& state, const double values[], double t) {
  // The position recorded is that of the sample about to be stored: after five samples and an
  // end_run, the next one starts a run at position 5. An empty history records nothing, as there
  // is no earlier sample to separate from.
  if (state.run_ended && state.sample_count > 0)
    state.run_starts.push_back(static_cast<std::size_t>(state.sample_count));
  state.run_ended = false;
  for (int k = 0; k < state.choice.count; ++k) {
    state.series_history[to_size(k)].push_back(values[k]);
    state.series_envelopes[to_size(k)].push_back(values[k]);
    // Has to come after the push, since it reads the new value from the end of the history.
    follow_last_value(state.series_ranges[to_size(k)], state.series_history[to_size(k)]);
  }
  state.sample_times.push_back(t);
  state.sample_count += 1;
}

// Only sets a flag, so repeated calls, or a call with no sample after it, add no empty run.
void end_run(PressureState& state) { state.run_ended = true; }

void append_sample(PressureContext& context, const double values[], double t) {
  PressureState& state = *context.state;
  // Stored before anything is worded, so that sample_count is already this sample's number in the
  // status text. The sample is kept even when no resource is selected and no line is printed.
  store_sample(state, values, t);
  std::string line = format_sample_line(state, values, t);
  if (!line.empty()) write_and_flush(context.out, line);
  if (context.status_label)
    set_text(*context.status_label, format_sample_status(state, state.sample_count, values));
}

bool history_range(const PressureState& state, int series, MinMax& range) {
  const ChunkedValues& history = state.series_history[to_size(series)];
  const RunningRange& running = state.series_ranges[to_size(series)];
  // The state is const here, so a range found by walking is not saved and the next query would
  // walk again.
  const RunningRange found =
      running.count == history.size() && !history.empty() ? running : walk_range(history);
  range = found.range;
  return found.has_value;
}

MinMax history_min_max(const PressureState& state, int series) {
  MinMax range;
  history_range(state, series, range);
  return range;
}

// This clock does not follow changes to the system's date, so only differences between two
// readings have a meaning.
double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::int64_t monotonic_microseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Stays in integers to avoid floating-point rounding; the division drops the remainder, so 1999
  // ns count as 1 microsecond.
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
