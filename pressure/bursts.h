// SPDX-License-Identifier: MIT
// Bursts the pressure triggers report: the console line, the count and place in the live
// history, the summary's piece, and where a burst sits among the samples.
#pragma once

#include <string>

#include "pressure/sample_history.h"
#include "pressure/trigger_rule.h"

struct PressureContext;
struct TriggerSet;

// "trigger: memory some 500000/2000000 at 12.4s\n"
std::string format_burst_line(const TriggerRule& trigger, double t);
// "trigger: memory some 500000/2000000\n", for a burst before any watch has started (nor the
// example data been shown).
std::string format_untimed_burst_line(const TriggerRule& trigger);

// "; bursts cpu 2, memory 0" for every resource with an armed trigger; "" with none.
std::string format_burst_counts(const PressureState& state);

// Marks the resources the set holds triggers for.
void note_armed_triggers(PressureState& state, const TriggerSet& set);

// The burst's point position in the whole history: between the samples it came between, as
// far on as its time lies from theirs. False before the first sample or after the last.
bool burst_position(const PressureState& state, const BurstEvent& burst, double& position);

// Prints the burst's line on the context's error stream, timed from the watch's start once a
// watch has started (or the example data was shown); in a live history counts it, keeps it
// for the graph and, while the watch runs, shows the count in the summary.
void record_burst(PressureContext& context, const TriggerRule& trigger, double now);
