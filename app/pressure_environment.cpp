// SPDX-License-Identifier: MIT
// STALLVIZ_CGROUP, STALLVIZ_CGROUPS and STALLVIZ_TRIGGER into the process's pressure source,
// its cgroup ranking and its triggers.
#include "app/pressure_environment.h"

#include <cstdio>
#include <vector>

#include "frame/settings_table.h"
#include "pressure/bursts.h"
#include "pressure/cgroup_lookup.h"
#include "pressure/cgroup_ranking.h"
#include "pressure/pressure_source.h"
#include "pressure/sample_history.h"
#include "pressure/trigger_rule.h"
#include "pressure/trigger_set.h"

namespace {

bool arm_triggers_from(const std::string& value, std::string& error) {
  std::vector<TriggerRule> triggers;
  if (!parse_triggers(value, triggers, error)) return false;
  std::vector<std::string> refusals;
  arm_triggers(pressure_triggers, triggers, pressure_source, refusals);
  for (const std::string& line : refusals) std::fputs(line.c_str(), stderr);
  note_armed_triggers(pressure_state, pressure_triggers);
  return true;
}

}  // namespace

bool configure_pressure_from_environment(std::string& error) {
  const std::string cgroup = setting_value("STALLVIZ_CGROUP");
  if (!cgroup.empty() && !resolve_cgroup(cgroup, pressure_source, error)) return false;
  const std::string ranking = setting_value("STALLVIZ_CGROUPS");
  if (!ranking.empty() && !configure_ranking(ranking, pressure_source, cgroup_ranking, error))
    return false;
  const std::string triggers = setting_value("STALLVIZ_TRIGGER");
  return triggers.empty() || arm_triggers_from(triggers, error);
}
