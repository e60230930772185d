// SPDX-License-Identifier: MIT
// STALLVIZ_SERIES, STALLVIZ_CGROUP, STALLVIZ_CGROUPS, STALLVIZ_TRIGGER and STALLVIZ_NOTIFY into the
// process's series choice, pressure source, cgroup ranking, triggers and notifier.
#include "app/pressure_environment.h"

#include <cstdio>
#include <vector>

#include "app/notifier.h"
#include "frame/frame_state.h"
#include "frame/settings_table.h"
#include "pressure/bursts.h"
#include "pressure/cgroup_lookup.h"
#include "pressure/cgroup_ranking.h"
#include "pressure/notify_rules.h"
#include "pressure/pressure_source.h"
#include "pressure/sample_history.h"
#include "pressure/series.h"
#include "pressure/sources/prometheus_settings.h"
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

// Settings that ask for this machine's own files, which a server's pressure leaves unread.
bool local_settings_conflict(std::string& error) {
  for (const char* name : {"STALLVIZ_CGROUP", "STALLVIZ_CGROUPS", "STALLVIZ_TRIGGER"}) {
    if (std::string(setting_value(name)).empty()) continue;
    error = std::string("STALLVIZ_PROMETHEUS and ") + name +
            " cannot be used together: the pressure comes from the server, not this machine";
    return true;
  }
  return false;
}

// The server's settings, checked in full before any window opens.
bool check_prometheus_settings(std::string& error) {
  const std::string url = setting_value("STALLVIZ_PROMETHEUS");
  const std::string instances = setting_value("STALLVIZ_INSTANCE");
  if (url.empty()) {
    if (instances.empty()) return true;
    error = "STALLVIZ_INSTANCE needs STALLVIZ_PROMETHEUS, the server that scrapes it";
    return false;
  }
  const std::string missing = prometheus_client_missing();
  if (!missing.empty()) {
    error = "STALLVIZ_PROMETHEUS: " + missing;
    return false;
  }
  if (local_settings_conflict(error)) return false;
  PrometheusSettings settings;
  if (!parse_prometheus_settings(url, instances, setting_value("STALLVIZ_SERIES"), settings, error))
    return false;
  // The source reads the server; the window has yet to learn to show several instances' lines.
  error = "STALLVIZ_PROMETHEUS: the window cannot show a server's pressure yet";
  return false;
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

bool configure_pressure_from_environment(std::string& error, bool live_watch) {
  if (!check_prometheus_settings(error)) return false;
  const std::string series = setting_value("STALLVIZ_SERIES");
  if (!series.empty() && !choose_series_from(series, error)) return false;
  const std::string cgroup = setting_value("STALLVIZ_CGROUP");
  if (!cgroup.empty() && !resolve_cgroup(cgroup, pressure_state.choice, pressure_source, error))
    return false;
  const std::string ranking = setting_value("STALLVIZ_CGROUPS");
  if (!ranking.empty() && !configure_ranking(ranking, pressure_source, cgroup_ranking, error))
    return false;
  const std::string triggers = setting_value("STALLVIZ_TRIGGER");
  // Checked before the triggers are armed: nothing is written into a pressure file for a run
  // that ends here.
  const std::string notify = setting_value("STALLVIZ_NOTIFY");
  if (!notify.empty() && !take_notify_rules(notify, !triggers.empty(), error)) return false;
  return triggers.empty() || arm_triggers_from(triggers, live_watch, error);
}
