// The pressure actions: live watch start, tick and stop, the example sequence, the resource
// check buttons and the "full avg10:" line.
#pragma once

struct PressureContext;

void start_live_watch(PressureContext& context);
void take_live_sample(PressureContext& context);
void stop_live_watch(PressureContext& context);
void show_example_data(PressureContext& context);
void on_resource_toggled(PressureContext& context);
void update_full_label(PressureContext& context);
