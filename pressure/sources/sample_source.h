// SPDX-License-Identifier: MIT
// Where the window's samples come from: the live watch on the pressure files, unless another
// source (a recorded log) takes its place. Start-up and Refresh start the active source, every
// quiet tick while it is on (live_watch_on) asks it for what came since, and Stop stops it.
// Each hands its samples to the history through append_sample or store_sample; nothing after
// that knows which one fed it.
#pragma once

#include <functional>
#include <string>

struct PressureContext;

struct SampleSource {
  // What the window's title says is shown, after the resources: "recorded in FILE".
  std::string title;
  // The history anew; live_watch_on tells whether ticks are to come.
  std::function<void(PressureContext&)> start;
  // What came since into the history, and the views refreshed where it changed them.
  std::function<void(PressureContext&)> take;
  std::function<void(PressureContext&)> stop;
};

// The active source's start, take and stop: the context's sample_source, or the live watch
// where it has none.
void start_samples(PressureContext& context);
void take_samples(PressureContext& context);
void stop_samples(PressureContext& context);
