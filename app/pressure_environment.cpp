// SPDX-License-Identifier: MIT
// STALLVIZ_CGROUP, STALLVIZ_TRIGGER and STALLVIZ_NOTIFY into the process's pressure source,
// triggers and notifier.
#include "app/pressure_environment.h"

#include <cstdio>
#include <vector>

#include "app/notifier.h"
#include "frame/settings_table.h"
#include "pressure/bursts.h"
#include "pressure/cgroup_lookup.h"
#include "pressure/notify_rules.h"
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

// Refused whole in a build that cannot send notices, whatever the value says. The module is
// loaded only here, so that a run without the setting maps nothing of it.
bool take_notify_rules(const std::string& value, bool triggers_given, std::string& error) {
  if (!notify_module_built()) {
    error =
        "STALLVIZ_NOTIFY: this stallviz was built without desktop notifications (sd-bus "
        "of libsystemd)";
    return false;
  }
  NotifyRules rules;
  if (!parse_notify_rules(value, rules, error)) return false;
  if (has_trigger_rule(rules) && !triggers_given) {
    error = "STALLVIZ_NOTIFY: 'trigger' needs the triggers of STALLVIZ_TRIGGER";
    return false;
  }
  std::string why;
  const NotifyBusCalls* module = load_notify_module(why);
  if (!module) {
    error = "STALLVIZ_NOTIFY: cannot load the notification module: " + why;
    return false;
  }
  set_notify_rules(rules, *module);
  return true;
}

}  // namespace

bool configure_pressure_from_environment(std::string& error) {
  const std::string cgroup = setting_value("STALLVIZ_CGROUP");
  if (!cgroup.empty() && !resolve_cgroup(cgroup, pressure_source, error)) return false;
  const std::string triggers = setting_value("STALLVIZ_TRIGGER");
  // Checked before the triggers are armed: nothing is written into a pressure file for a run
  // that ends here.
  const std::string notify = setting_value("STALLVIZ_NOTIFY");
  if (!notify.empty() && !take_notify_rules(notify, !triggers.empty(), error)) return false;
  return triggers.empty() || arm_triggers_from(triggers, error);
}
