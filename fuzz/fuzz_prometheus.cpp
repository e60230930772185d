// SPDX-License-Identifier: MIT
// Fuzzing what a Prometheus server sends: the input is a reply body, read as an instant
// query's, a range query's and the configuration's, and its data.yaml (or, when it is no
// reply, the input itself) scanned as the configuration. Whatever comes, a value is a share
// from 0 to 100 or a gap with its reason, a history has its length, and an interval is a
// positive number of seconds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pressure/sources/prometheus_answer.h"
#include "pressure/sources/prometheus_reply.h"
#include "pressure/sources/scrape_config.h"

namespace {

bool is_share(double value) { return std::isnan(value) || (value >= 0 && value <= 100); }

void check_instant(const HttpReply& reply) {
  const LineValue line = instant_value(reply, "a:1");
  if (!is_share(line.value) || std::isnan(line.value) != !line.failure.empty()) std::abort();
}

void check_range(const HttpReply& reply) {
  std::vector<double> values;
  range_values(reply, "a:1", 1e9, 2, 7, values);
  if (values.size() != 7) std::abort();
  for (double value : values)
    if (!is_share(value)) std::abort();
}

void check_interval(const ScrapeInterval& interval) {
  if (!(interval.seconds > 0) || !std::isfinite(interval.seconds)) std::abort();
  if ((interval.origin == IntervalOrigin::fallback) == interval.why.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  PromReply reply;
  std::string error;
  const bool parsed = parse_prometheus_reply(body, reply, error);
  if (parsed == !error.empty() || (parsed && reply.status.empty())) std::abort();
  const HttpReply http{200, body, "", false};
  check_instant(http);
  check_range(http);
  for (const ScrapeInterval& interval : intervals_from_config(http, {"a:1", "b:2"}))
    check_interval(interval);
  check_interval(scrape_interval_for(parsed ? reply.yaml : body, "a:1"));
  return 0;
}
