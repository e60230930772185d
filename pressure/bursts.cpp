// SPDX-License-Identifier: MIT
// Trigger bursts in the pressure state: counted, placed among the samples, summed up.
#include "pressure/bursts.h"

#include "pressure/fixed_decimal.h"
#include "pressure/pressure_context.h"
#include "pressure/text_format.h"
#include "pressure/trigger_set.h"
#include "pressure/view_refresh.h"
#include "toolkit/widgets/label.h"

std::string format_burst_line(const TriggerRule& trigger, double t) {
  return "trigger: " + trigger_label(trigger) + format_text(" at %.1fs\n", t);
}

// Only watched resources appear, including those with a count of 0. The first one brings the ";
// bursts " prefix, so the result is empty when none is watched and can be appended to other text
// as it is.
std::string format_burst_counts(const PressureState& state) {
  std::string text;
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.bursts_watched[r]) continue;
    text += text.empty() ? "; bursts " : ", ";
    text += psi_resources[r].name;
    text += ' ';
    append_decimal(text, state.burst_counts[r]);
  }
  return text;
}

void note_armed_triggers(PressureState& state, const TriggerSet& set) {
  // Clearing first drops resources that the new set no longer arms; their counts are left alone.
  for (bool& watched : state.bursts_watched) watched = false;
  for (const ArmedTrigger& armed : set.armed) state.bursts_watched[armed.rule.resource] = true;
}

// The result is a fractional sample index. With samples_before 3, neighbouring samples at 10 and
// 15 and a burst at 12, it is 2 + 0.4 = 2.4. A burst needs a sample on both sides, so the newest
// one has no position until another sample arrives.
bool burst_position(const PressureState& state, const BurstEvent& burst, double& position) {
  const std::int32_t after = burst.samples_before;
  if (after < 1 || after >= state.sample_count) return false;
  const double from = state.sample_times[static_cast<std::size_t>(after - 1)];
  const double to = state.sample_times[static_cast<std::size_t>(after)];
  // Equal or backward times would make the division meaningless, so the burst then sits on the
  // earlier sample.
  double fraction = to > from ? (burst.t - from) / (to - from) : 0;
  if (!(fraction >= 0)) fraction = 0;
  if (fraction > 1) fraction = 1;
  position = (after - 1) + fraction;
  return true;
}

std::string format_untimed_burst_line(const TriggerRule& trigger) {
  return "trigger: " + trigger_label(trigger) + "\n";
}

// The line goes to the error stream in every case, while the state changes only when its data is
// live.
void record_burst(PressureContext& context, const TriggerRule& trigger, double now) {
  PressureState& state = *context.state;
  const double t = now - state.watch_start;
  write_and_flush(context.err, state.watch_start_set ? format_burst_line(trigger, t)
                                                     : format_untimed_burst_line(trigger));
  if (!state.data_is_live) return;
  // The current sample count is stored as samples_before, which burst_position later uses to find
  // the two neighbours.
  state.bursts.push_back(BurstEvent{trigger.resource, t, state.sample_count});
  state.burst_counts[trigger.resource] += 1;
  // The summary is formatted after the count went up, so it already includes this burst.
  if (state.live_watch_on && context.summary_label)
    set_text(*context.summary_label, format_summary(state));
}
