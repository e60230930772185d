// SPDX-License-Identifier: MIT
// The live watch fed by a Prometheus server: the source's start, its history in the place of
// the leading gaps, each tick's values, the Stop report and the selftest; and the CSV cells.
#include "pressure/sources/prometheus_watch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pressure/pressure_context.h"
#include "pressure/reports.h"
#include "pressure/sample_history.h"
#include "pressure/sources/prometheus_answer.h"
#include "pressure/text_format.h"
#include "toolkit/widgets/label.h"

// Joins the source to the live watch through the callbacks of a SampleFeed.
// keep_prometheus_settings has to come first: the feed's start reads the settings back from the
// source, and the state's line count shapes each recorded sample. A start opens a transport and
// hands it to the worker; a tick moves a backfill that has come into the history, then appends its
// own values at a time counted from watch_start. The log cells bypass the feed and read the shared
// newest values.
PrometheusSource prometheus_source;

namespace {

void set_status(PressureContext& context, const std::string& text) {
  if (context.status_label) set_text(*context.status_label, text);
}

bool start_source(PressureContext& context, PrometheusSource& source, const PrometheusWatch& watch,
                  const TransportOpener& open_transport) {
  // A copy, because starting assigns its argument to source.settings, the object this came from.
  const PrometheusSettings settings = source.settings;
  HttpTransport transport;
  std::string error;
  // The thread is started only if the transport opened; whichever step fails leaves its reason in
  // `error`.
  if (open_transport(transport, error) &&
      start_prometheus_source(source, settings, watch, std::move(transport), error))
    return true;
  write_and_flush(context.err,
                  "stallviz: prometheus " + settings.server.shown + ": " + error + "\n");
  set_status(context, "prometheus: " + error);
  return false;
}

// The shortest line decides, so that one index is valid in all of them: lines of 120, 120 and 118
// values give 118. No lines give 0.
std::size_t backfill_points(const PrometheusBackfill& backfill) {
  std::size_t points = backfill.values.empty() ? 0 : backfill.values.front().size();
  for (const std::vector<double>& line : backfill.values) points = std::min(points, line.size());
  return points;
}

// The history from before the watch began takes the place of what the ticks recorded before it
// came, which by then can only be gaps; the watch's clock starts at its first point, so the
// times and the graph's seconds count from there.
void place_backfill(PressureContext& context, const PrometheusBackfill& backfill) {
  PressureState& state = *context.state;
  const std::size_t points = backfill_points(backfill);
  // With nothing to place, the recorded gaps and the clock stay as they are.
  if (points == 0) return;
  // Has to be read before the history is cleared.
  const bool recorded_before = state.sample_count > 0;
  clear_history(state);
  // With 120 points 2 s apart, the first lies 119 x 2 = 238 s before end_time.
  const double first = backfill.end_time - static_cast<double>(points - 1) * backfill.step_seconds;
  // The first point's age is measured on the wall clock, as end_time is, then taken off the
  // monotonic clock that the ticks use. If the 238 s backfill is placed 1 s after its end,
  // watch_start lies 239 s back: its last point gets time 238 and a sample recorded now gets 239.
  state.watch_start = monotonic_seconds() - (unix_seconds_now() - first);
  if (recorded_before) print_history_header(context);  // the times start again
  double values[max_series] = {};
  for (std::size_t k = 0; k < points; ++k) {
    // Goes by the state's lines, so those the backfill lacks become gaps.
    for (int line = 0; line < state.choice.count; ++line)
      values[line] = static_cast<std::size_t>(line) < backfill.values.size()
                         ? backfill.values[static_cast<std::size_t>(line)][k]
                         : no_value;
    append_sample(context, values, static_cast<double>(k) * backfill.step_seconds);
  }
}

void tick_source(PressureContext& context, PrometheusSource& source) {
  PressureState& state = *context.state;
  PrometheusBackfill backfill;
  // Before the sample, because placing the backfill clears the history and moves watch_start, from
  // which this tick's time is counted below.
  if (take_prometheus_backfill(source, backfill)) place_backfill(context, backfill);
  PrometheusSample sample = take_prometheus_sample(source);
  if (!sample.report.empty()) write_and_flush(context.err, sample.report);
  // append_sample gets a bare pointer, so the vector is first brought to the state's line count,
  // with gaps for what is missing.
  sample.values.resize(static_cast<std::size_t>(state.choice.count), no_value);
  append_sample(context, sample.values.data(), monotonic_seconds() - state.watch_start);
  if (!sample.status.empty()) set_status(context, sample.status);
}

std::string format_exchanges(const char* when, const std::vector<PrometheusExchange>& exchanges) {
  std::string text = std::string(when) + ":\n";
  if (exchanges.empty()) return text + "  nothing answered yet\n";
  for (const PrometheusExchange& exchange : exchanges)
    text += "  " + exchange.what + ": " + exchange.query + "\n    -> " + exchange.returned + "\n";
  return text;
}

}  // namespace

// The instance list decides, not the URL; a source not yet given settings has an empty one.
bool reads_prometheus(const PrometheusSource& source) { return !source.settings.instances.empty(); }

void keep_prometheus_settings(PrometheusSource& source, PressureState& state,
                              const PrometheusSettings& settings) {
  source.settings = settings;
  // Both sides take their lines from the same settings, so sample index and series index mean the
  // same line.
  set_series_choice(state, prometheus_line_choice(settings));
}

// The callbacks hold the source by reference, so it must outlive the feed; the watch and the
// opener are copied into them.
SampleFeed prometheus_feed(PrometheusSource& source, const PrometheusWatch& watch,
                           TransportOpener open_transport) {
  SampleFeed feed;
  feed.start = [&source, watch, open_transport](PressureContext& context) {
    return start_source(context, source, watch, open_transport);
  };
  feed.tick = [&source](PressureContext& context) { tick_source(context, source); };
  feed.stop = [&source](PressureContext&) { stop_prometheus_source(source); };
  feed.final_report = [](const PressureState& state) {
    return format_history_means(state, "final means of the last 60s/300s (exact shares):");
  };
  feed.selftest = [&source] {
    return format_prometheus_selftest(prometheus_source_name(source.settings),
                                      describe_prometheus_source(source));
  };
  feed.full_line = "full avg10: not read (the series come from the server)";
  return feed;
}

std::function<std::vector<std::string>()> prometheus_log_cells(const PrometheusSource& source) {
  // The count is fixed here, so the settings must be in place before this call. The returned
  // function captures that count and a share of the newest values, not the source.
  const auto lines = static_cast<std::size_t>(prometheus_line_count(source.settings));
  return [latest = source.latest, lines] {
    std::vector<double> values = prometheus_latest_values(*latest);
    std::vector<std::string> cells(lines);
    // After a stop there are no values at all, and the row still has its full number of cells, all
    // empty.
    for (std::size_t line = 0; line < lines && line < values.size(); ++line)
      if (!std::isnan(values[line])) cells[line] = format_text("%.2f", values[line]);
    return cells;
  };
}

std::string format_prometheus_selftest(const std::string& source_name,
                                       const PrometheusDescription& description) {
  std::string text = "stallviz --selftest\n" + source_name + "\n";
  for (std::size_t i = 0; i < description.instances.size(); ++i)
    text += "scrape interval of " + description.instances[i] + ": " +
            (i < description.intervals.size() ? description.intervals[i] : "not read yet") + "\n";
  text += format_exchanges("asked at the start", description.start);
  text += format_exchanges("asked at the last tick", description.last_tick);
  if (description.busy) text += "a round of requests is under way\n";
  return text + "SELFTEST OK\n";
}
