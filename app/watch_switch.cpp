// SPDX-License-Identifier: MIT
// Restarting the live watch on another source.
#include "app/watch_switch.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/ranking_window.h"
#include "pressure/bursts.h"
#include "pressure/live_watch.h"
#include "pressure/pressure_source.h"
#include "pressure/sample_history.h"
#include "pressure/trigger_set.h"

// The global source is replaced first because move_triggers is handed that global. Triggers move
// before the watch restarts, and the ranking is told last, once the new watch has been started.
void watch_source(const PressureSource& source) {
  pressure_source = source;
  std::vector<std::string> refusals;
  move_triggers(pressure_triggers, pressure_source, refusals);
  // fputs adds no newline, so each refusal has to bring its own.
  for (const std::string& line : refusals) std::fputs(line.c_str(), main_pressure.err);
  note_armed_triggers(pressure_state, pressure_triggers);
  name_watched_source();
  start_live_watch(main_pressure);
  ranking_watch_started();
}
