// SPDX-License-Identifier: MIT
// A recorded log read into the history, followed, and stopped.
#include "pressure/sources/log_feed.h"

#include <limits>
#include <string>

#include "pressure/live_watch.h"
#include "pressure/pressure_context.h"
#include "pressure/reports.h"
#include "pressure/sample_history.h"
#include "pressure/sources/replay_text.h"
#include "pressure/text_format.h"
#include "pressure/view_refresh.h"
#include "toolkit/widgets/label.h"

namespace {

void set_status(PressureContext& context, const std::string& text) {
  if (context.status_label) set_text(*context.status_label, text);
}

void run_redraw(PressureContext& context) {
  if (context.redraw) context.redraw();
}

// Seconds after the log's first sample; the first sample of a history sets where they count
// from.
double time_of(PressureState& state, const LogRow& row) {
  // Must run before the sample is stored, while the count is still 0 for the first one: rows at
  // 1000 and 1015 then get t = 0 and t = 15.
  if (state.sample_count == 0) state.calendar_origin = row.time;
  return static_cast<double>(row.time - state.calendar_origin);
}

// "log FILE: N samples, FIRST to LAST".
std::string log_summary(const PressureState& state, const LogFeed& feed) {
  // With no samples there is no first or last index to ask for, and count - 1 would wrap round, so
  // both times are given as 0.
  const auto count = static_cast<std::size_t>(state.sample_count);
  return format_log_status(feed.source.path, count, count ? sample_calendar_time(state, 0) : 0,
                           count ? sample_calendar_time(state, count - 1) : 0);
}

// The summary, and that the log is not followed where it is not.
std::string log_status(const PressureState& state, const LogFeed& feed) {
  return log_summary(state, feed) + (state.live_watch_on ? "" : "; no longer followed");
}

void tell_news(PressureContext& context, const LogFeed& feed, const ReplayNews& news) {
  write_and_flush(context.err, format_skipped_rows(feed.source.path, news.skipped) + news.notice);
}

// Refresh: the log under its name now, which must hold the series shown.
bool reopen_log(LogFeed& feed, const PressureState& state, std::string& error) {
  // A copy, since the source that owns the path is itself handed over to be opened again.
  const std::string path = feed.source.path;
  if (!open_replay_source(feed.source, path, error)) return false;
  // Rows carry their values by column position, so a log with other columns cannot stand in for
  // the series chosen.
  if (same_choice(feed.source.columns, state.choice)) return true;
  close_replay_source(feed.source);
  error = path + ": a log of other series";
  return false;
}

// Reached before read_whole_log has cleared anything, so the samples shown stay; only the
// following ends.
void refuse_reading(PressureContext& context, const std::string& error) {
  context.state->live_watch_on = false;
  write_and_flush(context.err, "stallviz: log " + error + "\n");
  set_status(context, "log " + error);
  run_redraw(context);
}

// The history anew from every row the log holds now, each stored without a word.
ReplayNews read_whole_log(PressureState& state, LogFeed& feed) {
  clear_history(state);
  state.live_watch_on = false;
  state.data_is_live = false;
  state.calendar_times = true;
  // The largest size_t as the bound lets one call take the whole log, where follow_log passes
  // replay_tick_bytes.
  return read_replay(feed.source, std::numeric_limits<std::size_t>::max(),
                     [&state](const LogRow& row) { store_log_row(state, row); });
}

void show_log(PressureContext& context, const LogFeed& feed) {
  update_full_label(context);
  set_status(context, log_status(*context.state, feed));
  refresh_graph_and_list(context);
}

}  // namespace

void store_log_row(PressureState& state, const LogRow& row) {
  // A run end has no values and must not reach time_of, which would take the time of a leading
  // "shutdown" row as the origin.
  if (row.kind == LogRowKind::run_end) {
    end_run(state);
    return;
  }
  store_sample(state, row.values, time_of(state, row));
}

void load_log(PressureContext& context, LogFeed& feed) {
  PressureState& state = *context.state;
  std::string error;
  // The first call uses the source as already opened. Later ones reopen it, and do so before the
  // history is cleared, so that a refusal costs no samples.
  if (feed.read_before && !reopen_log(feed, state, error)) {
    refuse_reading(context, error);
    return;
  }
  feed.read_before = true;
  set_status(context, "reading log " + feed.source.path + "...");
  run_redraw(context);
  const ReplayNews news = read_whole_log(state, feed);
  // Set before show_log, whose status line reads it; read_whole_log left it false.
  state.live_watch_on = !feed.source.stopped;
  write_and_flush(context.out, "stallviz: " + log_summary(state, feed) + "\n");
  tell_news(context, feed, news);
  if (state.live_watch_on && any_selected(state)) print_history_header(context);
  show_log(context, feed);
  run_redraw(context);
}

void follow_log(PressureContext& context, LogFeed& feed) {
  PressureState& state = *context.state;
  const ReplayNews news = read_replay(feed.source, replay_tick_bytes, [&](const LogRow& row) {
    if (row.kind == LogRowKind::run_end)
      end_run(state);
    else
      append_sample(context, row.values, time_of(state, row));
  });
  tell_news(context, feed, news);
  if (feed.source.stopped) state.live_watch_on = false;
  // A source that has stopped is shown even without new samples, so that the status line gains ";
  // no longer followed".
  if (news.samples > 0 || feed.source.stopped) show_log(context, feed);
}

void stop_following_log(PressureContext& context, LogFeed& feed) {
  PressureState& state = *context.state;
  // Without this a second Stop would print the message again.
  if (!state.live_watch_on) return;
  state.live_watch_on = false;
  write_and_flush(context.out, "stallviz: log " + feed.source.path + ": no longer followed\n");
  // log_status reads the flag cleared above, so the order matters for the words it adds.
  set_status(context, log_status(state, feed));
  run_redraw(context);
}

// The callbacks hold `feed` by reference, so it must outlive the returned source and stay where it
// is. The title is fixed here from the present path.
SampleSource log_sample_source(LogFeed& feed) {
  SampleSource source;
  source.title = "recorded in " + feed.source.path;
  source.start = [&feed](PressureContext& context) { load_log(context, feed); };
  source.take = [&feed](PressureContext& context) { follow_log(context, feed); };
  source.stop = [&feed](PressureContext& context) { stop_following_log(context, feed); };
  return source;
}
