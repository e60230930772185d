// SPDX-License-Identifier: MIT
// STALLVIZ_PROMETHEUS and STALLVIZ_INSTANCE into the process's server source, or
// STALLVIZ_SERIES, STALLVIZ_CGROUP, STALLVIZ_CGROUPS, STALLVIZ_TRIGGER and STALLVIZ_NOTIFY into
// its series choice, pressure source, cgroup ranking, triggers and notifier.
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
#include "pressure/sources/prometheus_watch.h"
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

// Settings that want another source of the pressure than the server: this machine's own files,
// which a server's pressure leaves unread (the notices' thresholds are taken from their reads),
// or a recorded log.
struct OtherSource {
  const char* setting;
  const char* why;
};
constexpr OtherSource other_sources[] = {
    {"STALLVIZ_CGROUP", "the pressure comes from the server, not this machine"},
    {"STALLVIZ_CGROUPS", "the pressure comes from the server, not this machine"},
    {"STALLVIZ_TRIGGER", "the pressure comes from the server, not this machine"},
    {"STALLVIZ_NOTIFY", "the notices are taken from this machine's readings, not the server's"},
    {"STALLVIZ_REPLAY", "the pressure comes from the server, not a log"},
};

bool other_source_conflict(std::string& error) {
  for (const OtherSource& other : other_sources) {
    if (std::string(setting_value(other.setting)).empty()) continue;
    error = std::string("STALLVIZ_PROMETHEUS and ") + other.setting +
            " cannot be used together: " + other.why;
    return true;
  }
  return false;
}

// The server's settings, checked in full before any window opens; a server's series are
// its lines, which the process's server source keeps. False with the error, or with nothing
// to keep when no server is named.
bool keep_prometheus_settings_from(bool& kept, std::string& error) {
  kept = false;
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
  if (other_source_conflict(error)) return false;
  PrometheusSettings settings;
  if (!parse_prometheus_settings(url, instances, setting_value("STALLVIZ_SERIES"), settings, error))
    return false;
  keep_prometheus_settings(prometheus_source, pressure_state, settings);
  kept = true;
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

bool configure_pressure_from_environment(std::string& error, bool live_watch) {
  bool server = false;
  if (!keep_prometheus_settings_from(server, error)) return false;
  if (server) return true;  // the rest is about this machine's files, refused with a server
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
