// SPDX-License-Identifier: MIT
// STALLVIZ_REPLAY into an open log, and its first read.
#include "app/replay_environment.h"

#include <cstdint>
#include <limits>

#include "frame/settings_table.h"
#include "pressure/sources/replay_text.h"
#include "pressure/text_format.h"

bool open_replay_from_environment(LoadedReplay& replay, std::string& error) {
  const std::string path = setting_value("STALLVIZ_REPLAY");
  if (path.empty()) return true;
  if (!open_replay_source(replay.source, path, error)) return false;
  reset_logged_samples(replay.samples, replay.source.columns.count);
  return true;
}

void load_replay(LoadedReplay& replay, std::FILE* out, std::FILE* err) {
  LoggedSamples& samples = replay.samples;
  const ReplayNews news = read_replay(replay.source, std::numeric_limits<std::size_t>::max(),
                                      [&samples](const LogRow& row) { add_log_row(samples, row); });
  const std::size_t count = sample_count(samples);
  const auto first = count ? static_cast<std::int64_t>(samples.times.front()) : 0;
  const auto last = count ? static_cast<std::int64_t>(samples.times.back()) : 0;
  write_and_flush(out,
                  "stallviz: " + format_log_status(replay.source.path, count, first, last) + "\n");
  write_and_flush(err, format_skipped_rows(replay.source.path, news.skipped) + news.notice);
}
