// SPDX-License-Identifier: MIT
// STALLVIZ_SERIES, STALLVIZ_CGROUP and STALLVIZ_TRIGGER into the process's series choice,
// pressure source and triggers.
#include "app/pressure_environment.h"

#include <cstdio>
#include <vector>

#include "frame/frame_state.h"
#include "frame/settings_table.h"
#include "pressure/bursts.h"
#include "pressure/cgroup_lookup.h"
#include "pressure/pressure_source.h"
#include "pressure/sample_history.h"
#include "pressure/series.h"
#include "pressure/trigger_rule.h"
#include "pressure/trigger_set.h"

namespace {

bool choose_series_from(const std::string& value, std::string& error) {
  SeriesChoice choice;
  if (!parse_series_choice(value, choice, error)) {
    error = "STALLVIZ_SERIES: " + error;
    return false;
  }
  set_series_choice(pressure_state, choice);
  return true;
}

bool arm_triggers_from(const std::string& value, bool arm, std::string& error) {
  std::vector<TriggerRule> triggers;
  if (!parse_triggers(value, triggers, error)) return false;
  if (!arm) return true;
  std::vector<std::string> refusals;
  arm_triggers(pressure_triggers, triggers, pressure_source, refusals);
  for (const std::string& line : refusals) std::fputs(line.c_str(), console_stream(error_output));
  note_armed_triggers(pressure_state, pressure_triggers);
  return true;
}

}  // namespace

bool configure_pressure_from_environment(std::string& error, bool live_watch) {
  const std::string series = setting_value("STALLVIZ_SERIES");
  if (!series.empty() && !choose_series_from(series, error)) return false;
  const std::string cgroup = setting_value("STALLVIZ_CGROUP");
  if (!cgroup.empty() && !resolve_cgroup(cgroup, pressure_state.choice, pressure_source, error)) return false;
  const std::string triggers = setting_value("STALLVIZ_TRIGGER");
  return triggers.empty() || arm_triggers_from(triggers, live_watch, error);
}
