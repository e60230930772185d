// SPDX-License-Identifier: MIT
// The pressure actions: live watch start, tick and stop, the example sequence, the resource
// check buttons and the "full avg10:" line.
#pragma once

#include <string>

struct PressureContext;
struct PressureState;

// "stallviz: stopped after N samples" with the maximum of every selected, non-empty history.
std::string format_stop_summary(const PressureState& state);
// "full avg10:" with the latest full avg10 of every selected resource.
std::string format_full_label(const PressureState& state);

void start_live_watch(PressureContext& context);
void take_live_sample(PressureContext& context);
void stop_live_watch(PressureContext& context);
void show_example_data(PressureContext& context);
void on_resource_toggled(PressureContext& context);
void update_full_label(PressureContext& context);
