// SPDX-License-Identifier: MIT
// STALLVIZ_PROMETHEUS and STALLVIZ_INSTANCE into the process's server source, or
// STALLVIZ_SERIES, STALLVIZ_CGROUP and STALLVIZ_TRIGGER into its series choice, pressure source
// and triggers.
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

bool arm_triggers_from(const std::string& value, std::string& error) {
  std::vector<TriggerRule> triggers;
  if (!parse_triggers(value, triggers, error)) return false;
  std::vector<std::string> refusals;
  arm_triggers(pressure_triggers, triggers, pressure_source, refusals);
  for (const std::string& line : refusals) std::fputs(line.c_str(), console_stream(error_output));
  note_armed_triggers(pressure_state, pressure_triggers);
  return true;
}

// Settings that ask for another source of the pressure than the server: this machine's own
// files, which a server's pressure leaves unread, or a recorded log.
struct OtherSource {
  const char* setting;
  const char* source;
};
constexpr OtherSource other_sources[] = {
    {"STALLVIZ_CGROUP", "this machine"},
    {"STALLVIZ_TRIGGER", "this machine"},
    {"STALLVIZ_REPLAY", "a log"},
};

bool other_source_conflict(std::string& error) {
  for (const OtherSource& other : other_sources) {
    if (std::string(setting_value(other.setting)).empty()) continue;
    error = std::string("STALLVIZ_PROMETHEUS and ") + other.setting +
            " cannot be used together: the pressure comes from the server, not " + other.source;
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

}  // namespace

bool configure_pressure_from_environment(std::string& error) {
  bool server = false;
  if (!keep_prometheus_settings_from(server, error)) return false;
  if (server) return true;  // the rest is about this machine's files, refused with a server
  const std::string series = setting_value("STALLVIZ_SERIES");
  if (!series.empty() && !choose_series_from(series, error)) return false;
  const std::string cgroup = setting_value("STALLVIZ_CGROUP");
  if (!cgroup.empty() && !resolve_cgroup(cgroup, pressure_state.choice, pressure_source, error))
    return false;
  const std::string triggers = setting_value("STALLVIZ_TRIGGER");
  return triggers.empty() || arm_triggers_from(triggers, error);
}
