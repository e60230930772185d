// SPDX-License-Identifier: MIT
// The active source of samples: another one where the context has it, else the live watch.
#include "pressure/sources/sample_source.h"

#include "pressure/live_watch.h"
#include "pressure/pressure_context.h"

void start_samples(PressureContext& context) {
  if (context.sample_source)
    context.sample_source->start(context);
  else
    start_live_watch(context);
}

void take_samples(PressureContext& context) {
  if (context.sample_source)
    context.sample_source->take(context);
  else
    take_live_sample(context);
}

void stop_samples(PressureContext& context) {
  if (context.sample_source)
    context.sample_source->stop(context);
  else
    stop_live_watch(context);
}
