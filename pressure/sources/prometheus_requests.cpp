// SPDX-License-Identifier: MIT
// The worker's requests for the start and for a tick, and what their replies give.
#include "pressure/sources/prometheus_requests.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "pressure/sources/prometheus_query.h"

namespace {

using Clock = std::chrono::steady_clock;

// A group of requests shares one time limit.
struct Deadline {
  // Set when the object is made, so the time runs from the creation of the group and not from its
  // first request. The steady clock keeps it unaffected by changes to the system time.
  Clock::time_point at = Clock::now() + std::chrono::milliseconds(prometheus_timeout_ms);

  // Goes to zero or below once the limit has passed; the cast drops fractions, so less than a
  // millisecond left also counts as zero.
  int remaining_ms() const {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count());
  }
};

// Once the server has not replied, the rest of the group is not asked: it fails the same way.
struct RequestGroup {
  HttpTransport& transport;
  Deadline deadline;
  HttpReply unreplied;  // the first reply that did not come; its failure stands for the rest

  // Gives each request only what is left of the shared limit: with a limit of 2000 ms, a first
  // request that took 1500 ms leaves the second at most 500. Once a reply has been stored in
  // `unreplied`, later calls return a copy of it without touching the transport.
  HttpReply get(const std::string& url) {
    if (!unreplied.failure.empty()) return unreplied;
    const int remaining = deadline.remaining_ms();
    HttpReply reply = remaining > 0 ? transport.get(url, remaining) : HttpReply{};
    if (remaining <= 0) reply.timed_out = true;
    // A timeout gets the common wording, whatever the transport wrote. The next line fills in a
    // text where there is still none, because the check at the top of this method recognises a
    // stored failure by its non-empty text.
    if (reply.timed_out) reply.failure = no_reply_text();
    if (reply.status == 0 && reply.failure.empty()) reply.failure = "no reply";
    // Only status 0 stops the group. A reply with an HTTP error status still came from a server,
    // so the next request is made.
    if (reply.status == 0) unreplied = reply;
    return reply;
  }
};

std::string line_query(const RequestContext& context, int line, double interval_seconds) {
  const PrometheusLine which = prometheus_line(context.settings, line);
  return series_query(context.settings.series.series[which.series],
                      context.settings.instances[static_cast<std::size_t>(which.instance)],
                      interval_seconds);
}

const std::string& line_instance(const RequestContext& context, int line) {
  const PrometheusLine which = prometheus_line(context.settings, line);
  return context.settings.instances[static_cast<std::size_t>(which.instance)];
}

// `intervals` must hold one entry per instance, in the order of the settings' instance list; lines
// of different series on the same instance share an entry.
const ScrapeInterval& line_interval(const RequestContext& context,
                                    const std::vector<ScrapeInterval>& intervals, int line) {
  return intervals[static_cast<std::size_t>(prometheus_line(context.settings, line).instance)];
}

std::string points_text(const std::vector<double>& values) {
  int points = 0;
  // NaN marks a point without a value, so it counts towards the total but not towards the points
  // found.
  for (double value : values) points += std::isnan(value) ? 0 : 1;
  return std::to_string(points) + " of " + std::to_string(values.size()) + " points";
}

std::string intervals_text(const RequestContext& context,
                           const std::vector<ScrapeInterval>& intervals) {
  std::string text;
  for (std::size_t i = 0; i < intervals.size(); ++i)
    text += (i ? ", " : "") + context.settings.instances[i] + " " + describe_interval(intervals[i]);
  return text;
}

// Has to run before read_backfill, which builds its rate windows from the intervals stored here
// and is skipped unless `answered` is set.
void read_intervals(const RequestContext& context, StartResult& start) {
  const std::string url = config_url(context.settings.server.url);
  RequestGroup group{context.transport, {}, {}};
  const HttpReply reply = group.get(url);
  start.answered = server_answered(reply);
  PromReply ignored;
  if (!start.answered) start.failure = reply_failure(reply, ignored);
  start.intervals = intervals_from_config(reply, context.settings.instances);
  start.exchanges.push_back(
      {"scrape interval", "/api/v1/status/config",
       start.answered ? intervals_text(context, start.intervals) : "error: " + start.failure});
}

void read_backfill(const RequestContext& context, double now, StartResult& start) {
  PrometheusBackfill& backfill = start.backfill;
  const int count = context.watch.backfill_ticks;
  backfill.step_seconds = context.watch.tick_seconds;
  backfill.end_time = now;
  // Both ends are points, hence count - 1 steps: with 5 ticks of 2 s and now = 100, the first
  // point is at 92 and the last at 100.
  const double first = now - (count - 1) * backfill.step_seconds;
  // A new group, so the history gets a full time limit of its own and not the remainder of the
  // configuration request's.
  RequestGroup group{context.transport, {}, {}};
  const int lines = prometheus_line_count(context.settings);
  backfill.values.resize(static_cast<std::size_t>(lines));
  for (int line = 0; line < lines; ++line) {
    const std::string query =
        line_query(context, line, line_interval(context, start.intervals, line).seconds);
    // The loop goes on after a missing reply, since the group then returns the stored failure at
    // once. That way each line still gets its exchange entry.
    const HttpReply reply = group.get(
        range_query_url(context.settings.server.url, query, first, now, backfill.step_seconds));
    std::vector<double>& values = backfill.values[static_cast<std::size_t>(line)];
    const std::string failure = range_values(reply, line_instance(context, line), first,
                                             backfill.step_seconds, count, values);
    const std::string name = prometheus_line_name(context.settings, line);
    // Only the first failing line is reported in `failure`; the others can be seen in their
    // exchanges.
    if (!failure.empty() && start.failure.empty())
      start.failure = "history of " + name + ": " + failure;
    start.exchanges.push_back(
        {name, query, failure.empty() ? points_text(values) : "error: " + failure});
  }
}

}  // namespace

StartResult run_start_requests(const RequestContext& context, double now) {
  StartResult start;
  read_intervals(context, start);
  // Without an answer the backfill stays empty, and the caller can tell from `answered` that the
  // start has to be repeated.
  if (start.answered) read_backfill(context, now, start);
  return start;
}

// Asks for the lines one after another within one time limit, and appends one value and one
// exchange per line, so both lists follow the line numbering.
TickResult run_tick_requests(const RequestContext& context,
                             const std::vector<ScrapeInterval>& intervals) {
  TickResult tick;
  RequestGroup group{context.transport, {}, {}};
  const int lines = prometheus_line_count(context.settings);
  bool any_answer = false;
  // Two candidate texts are gathered because it is known only after the last line whether the
  // server as a whole failed. This one names the line; `tick.failure` holds the bare reason.
  std::string first_line_failure;
  for (int line = 0; line < lines; ++line) {
    const std::string query =
        line_query(context, line, line_interval(context, intervals, line).seconds);
    const HttpReply reply = group.get(instant_query_url(context.settings.server.url, query));
    LineValue value = instant_value(reply, line_instance(context, line));
    any_answer = any_answer || value.answered;
    const std::string name = prometheus_line_name(context.settings, line);
    if (!value.failure.empty() && first_line_failure.empty())
      first_line_failure = name + ": " + value.failure;
    if (!value.failure.empty() && tick.failure.empty()) tick.failure = value.failure;
    tick.exchanges.push_back({name, query, value.returned});
    // The value is moved away here, so everything read from it has to come earlier in the loop.
    tick.lines.push_back(std::move(value));
  }
  // One answered line is enough to count the server as working. The failure shown is then the one
  // with the line's name, or empty if no line failed; otherwise the bare reason stays, as it
  // concerns no single line.
  tick.server_failed = !any_answer;
  if (!tick.server_failed) tick.failure = first_line_failure;
  return tick;
}

std::string no_reply_text() {
  char text[48];
  // %g leaves out needless zeros: 2000 ms reads "2 s" and 2500 ms reads "2.5 s".
  std::snprintf(text, sizeof text, "no reply within %g s", prometheus_timeout_ms / 1000.0);
  return text;
}

TickResult failed_tick(int lines, const std::string& failure) {
  TickResult tick;
  // Gives each line the same gap and reason, so the result has as many lines as a real tick. The
  // exchanges stay empty, since no request was made for it.
  tick.lines.assign(static_cast<std::size_t>(lines),
                    LineValue{no_value, failure, "error: " + failure, false});
  tick.server_failed = true;
  tick.failure = failure;
  return tick;
}
