// SPDX-License-Identifier: MIT
// STALLVIZ_REPLAY into an open log, shown in place of the live watch.
#include "app/replay_environment.h"

#include "app/main_window.h"
#include "frame/settings_table.h"
#include "pressure/sample_history.h"

bool replay_setting_given() { return !std::string(setting_value("STALLVIZ_REPLAY")).empty(); }

bool open_replay_from_environment(LogFeed& replay, std::string& error) {
  const std::string path = setting_value("STALLVIZ_REPLAY");
  return path.empty() || open_replay_source(replay.source, path, error);
}

void show_replay_instead(LogFeed& replay, SampleSource& source) {
  set_series_choice(pressure_state, replay.source.columns);
  source = log_sample_source(replay);
  main_pressure.sample_source = &source;
}
