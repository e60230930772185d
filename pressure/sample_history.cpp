// SPDX-License-Identifier: MIT
// The sample history: clearing, appending with its console line and status text, statistics.
#include "pressure/sample_history.h"

#include <time.h>
#include <utility>

#include "pressure/fixed_decimal.h"
#include "pressure/pressure_context.h"
#include "pressure/text_format.h"
#include "toolkit/widgets/label.h"

PressureState pressure_state;

PressureState::PressureState() {
  for (int r = 0; r < psi_resource_count; ++r) selected[r] = psi_resources[r].selected_at_start;
}

void clear_history(PressureState& state) {
  for (auto& history : state.avg10_history) history.clear();
  for (auto& running : state.avg10_ranges) running = RunningRange{};
  state.sample_times.clear();
  state.sample_count = 0;
  state.bursts.clear();
  for (std::int32_t& count : state.burst_counts) count = 0;
}

SampleRow sample_row(const PressureState& state, std::size_t position) {
  SampleRow row;
  row.index = static_cast<std::int32_t>(position + 1);
  row.t = state.sample_times[position];
  for (int r = 0; r < psi_resource_count; ++r) row.avg10[r] = state.avg10_history[r][position];
  return row;
}

bool any_selected(const PressureState& state) {
  for (bool selected : state.selected)
    if (selected) return true;
  return false;
}

std::string format_sample_line(const PressureState& state, const double values[psi_resource_count],
                               double t) {
  if (!any_selected(state)) return std::string();
  std::string line;
  append_fixed_padded(line, t, 7, 1);
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.selected[r]) continue;
    line += ' ';
    append_fixed_padded(line, values[r], 11, 2);
    line += '%';
  }
  line += '\n';
  return line;
}

std::string format_sample_status(const PressureState& state, std::int32_t index,
                                 const double values[psi_resource_count]) {
  if (!any_selected(state))
    return format_piece(64, "sample %ld: no resources selected", static_cast<long>(index));
  std::string status = "sample ";
  append_decimal(status, index);  // an int32 always fits its piece
  status += ':';
  for (int r = 0; r < psi_resource_count; ++r)
    if (state.selected[r]) append_resource_percent(status, " ", psi_resources[r].name, values[r]);
  return cut_text(std::move(status), 511);
}

// One step of the walk: a NaN never replaces a bound, and bounds that started as NaN stay NaN.
static void widen(MinMax& range, double value) {
  if (value < range.min) range.min = value;
  if (value > range.max) range.max = value;
}

static MinMax walk_min_max(const ChunkedValues& history) {
  MinMax range;
  if (history.empty()) return range;
  range.min = range.max = history.front();
  for (double value : history) widen(range, value);
  return range;
}

// Folding each new value into the bounds gives what walking the whole list gives. The first
// value, or a history changed some other way, is walked once and followed from there.
static void follow_last_value(RunningRange& running, const ChunkedValues& history) {
  if (running.count == 0 || running.count + 1 != history.size())
    running.range = walk_min_max(history);
  else
    widen(running.range, history.back());
  running.count = history.size();
}

void append_sample(PressureContext& context, const double values[psi_resource_count], double t) {
  PressureState& state = *context.state;
  for (int r = 0; r < psi_resource_count; ++r) {
    state.avg10_history[r].push_back(values[r]);
    follow_last_value(state.avg10_ranges[r], state.avg10_history[r]);
  }
  state.sample_times.push_back(t);
  state.sample_count += 1;
  std::string line = format_sample_line(state, values, t);
  if (!line.empty()) write_and_flush(context.out, line);
  if (context.status_label)
    set_text(*context.status_label, format_sample_status(state, state.sample_count, values));
}

MinMax history_min_max(const PressureState& state, int resource) {
  const ChunkedValues& history = state.avg10_history[resource];
  const RunningRange& running = state.avg10_ranges[resource];
  if (running.count == history.size() && !history.empty()) return running.range;
  return walk_min_max(history);
}

double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
