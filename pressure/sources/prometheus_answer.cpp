// SPDX-License-Identifier: MIT
// Reading the source's values and failures out of the server's replies.
#include "pressure/sources/prometheus_answer.h"

#include <cmath>
#include <cstdio>

namespace {

// Outside text in a one-line report: control characters become blanks, and it is cut.
std::string one_line(std::string_view text, std::size_t limit = 200) {
  std::string line;
  // The cast keeps bytes from 0x80 up, as in UTF-8 text: where char is signed they are negative
  // and would pass for control characters.
  for (char c : text.substr(0, limit))
    line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  if (text.size() > limit) line += "...";
  return line;
}

// Gives the most the reply offers: type and message, the message alone, or, without a message, the
// status word.
std::string error_text(const PromReply& parsed) {
  if (parsed.error.empty()) return "the server says \"status\":\"" + one_line(parsed.status) + "\"";
  if (parsed.error_type.empty()) return one_line(parsed.error);
  return one_line(parsed.error_type) + ": " + one_line(parsed.error);
}

std::string http_status_failure(const HttpReply& reply, const PromReply& parsed, bool is_json) {
  std::string text = "HTTP " + std::to_string(reply.status);
  // An error status may come with a body that is not JSON; then the number is reported without a
  // message.
  if (is_json && parsed.status == "error") text += ": " + error_text(parsed);
  if (reply.status >= 300 && reply.status < 400) text += " (redirects are not followed)";
  return text;
}

// The instance's series, or the first one where none carries its label.
const PromSeries* series_of(const PromReply& parsed, std::string_view instance) {
  // The pointer returned leads into `parsed`, which must outlive its use; nullptr means the reply
  // has no series at all.
  for (const PromSeries& series : parsed.series)
    if (series.instance == instance) return &series;
  return parsed.series.empty() ? nullptr : &parsed.series.front();
}

// fmax passes over a NaN, which would come out as 0 and look like a real share, so callers test
// isfinite first. A value of 104.2 becomes 100.
double share_of(double value) { return std::fmin(std::fmax(value, 0.0), 100.0); }

std::string value_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string not_a_number(const PromReply& parsed) {
  return "the value '" + one_line(parsed.bad_value.empty() ? "null" : parsed.bad_value, 40) +
         "' is not a number";
}

LineValue failed(std::string failure, bool answered) {
  LineValue line{no_value, std::move(failure), "", answered};
  // Built from line.failure, as the argument has been moved from by now.
  line.returned = "error: " + line.failure;
  return line;
}

const char* const no_data = "no data for this instance";

}  // namespace

bool server_answered(const HttpReply& reply) {
  // A 404 counts as an answer and a 503 does not; status 0 means that no reply came.
  return reply.failure.empty() && reply.status > 0 && reply.status < 500;
}

std::string reply_failure(const HttpReply& reply, PromReply& parsed) {
  if (!reply.failure.empty()) return reply.failure;
  std::string json_error;
  // Parsed before the status is looked at, so that an HTTP error can quote the message in its
  // body.
  const bool is_json = parse_prometheus_reply(reply.body, parsed, json_error);
  if (reply.status < 200 || reply.status >= 300) return http_status_failure(reply, parsed, is_json);
  if (!is_json) return json_error;
  if (parsed.status != "success") return error_text(parsed);
  return "";
}

LineValue instant_value(const HttpReply& reply, std::string_view instance) {
  PromReply parsed;
  std::string failure = reply_failure(reply, parsed);
  if (!failure.empty()) return failed(std::move(failure), false);
  const PromSeries* series = series_of(parsed, instance);
  // A reply without this instance is still an answer, so `answered` is true here, but false above,
  // where reply_failure gave the reason.
  if (!series || series->points.empty()) return failed(no_data, true);
  const double value = series->points.back().value;
  if (!std::isfinite(value)) return failed(not_a_number(parsed), true);
  return LineValue{share_of(value), "", value_text(share_of(value)), true};
}

std::string range_values(const HttpReply& reply, std::string_view instance, double start,
                         double step, int count, std::vector<double>& values) {
  // Filled first, so that an early return also leaves `count` gaps; `count` must not be negative.
  values.assign(static_cast<std::size_t>(count), no_value);
  PromReply parsed;
  const std::string failure = reply_failure(reply, parsed);
  if (!failure.empty()) return failure;
  const PromSeries* series = series_of(parsed, instance);
  if (!series || series->points.empty()) return no_data;
  for (const PromPoint& point : series->points) {
    // With start 1000 and step 15, a point at 1030 has place 2 and is stored at k = 2. One at 1037
    // has place 2.47, also rounds to 2, and is passed over for lying more than a quarter step off.
    const double place = (point.time - start) / step;
    const long long k = std::llround(place);
    // A point off the grid of steps is no answer to this query.
    if (k < 0 || k >= count || std::fabs(place - static_cast<double>(k)) > 0.25) continue;
    if (std::isfinite(point.value)) values[static_cast<std::size_t>(k)] = share_of(point.value);
  }
  // A bad value is reported while the good points stay in `values`, so a failure here does not
  // mean that all are gaps.
  return parsed.bad_value.empty() ? "" : not_a_number(parsed);
}

std::vector<ScrapeInterval> intervals_from_config(const HttpReply& reply,
                                                  const std::vector<std::string>& instances) {
  PromReply parsed;
  const std::string failure = reply_failure(reply, parsed);
  ScrapeInterval fallback;
  if (!failure.empty())
    fallback.why = "the configuration could not be read: " + failure;
  else if (parsed.yaml.empty())
    fallback.why = "the configuration's reply holds no YAML";
  // Each instance gets an entry, in the order given; when the configuration cannot be read, all of
  // them carry the same fallback and its reason.
  std::vector<ScrapeInterval> intervals(instances.size(), fallback);
  if (!fallback.why.empty()) return intervals;
  for (std::size_t i = 0; i < instances.size(); ++i)
    intervals[i] = scrape_interval_for(parsed.yaml, instances[i]);
  return intervals;
}
