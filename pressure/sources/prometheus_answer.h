// SPDX-License-Identifier: MIT
// What a Prometheus server's replies say for the source: a line's share now, its history from
// a range query, an instance's scrape interval, or the failure to show in their place.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "pressure/sources/http_transport.h"
#include "pressure/sources/prometheus_reply.h"
#include "pressure/sources/scrape_config.h"

// What a line has where it has no value: a gap.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// A line's value from one reply, or why it has none.
struct LineValue {
  double value;           // percent, 0..100; NaN with a failure
  std::string failure;    // "" when the value is good
  std::string returned;   // what the reply held for the line, as the selftest shows it
  bool answered = false;  // the reply was the server's answer, even one without this line
};

// Whether the server itself answered: some reply came, and not a 5xx, which a server gives
// while it starts (and a proxy while the server is away).
bool server_answered(const HttpReply& reply);

// Why the reply holds no Prometheus answer to read on: no reply, an HTTP error status, a body
// that is not JSON, or "status":"error" with its message. "" when `parsed` holds the answer.
std::string reply_failure(const HttpReply& reply, PromReply& parsed);

// The share of time stalled the instant query's reply gives `instance`.
LineValue instant_value(const HttpReply& reply, std::string_view instance);

// The range query's values at start + k x step for k = 0..count-1, NaN where it has no point,
// into `values`; the failure, or "".
std::string range_values(const HttpReply& reply, std::string_view instance, double start,
                         double step, int count, std::vector<double>& values);

// The scrape interval that /api/v1/status/config's reply gives each of the instances.
std::vector<ScrapeInterval> intervals_from_config(const HttpReply& reply,
                                                  const std::vector<std::string>& instances);
