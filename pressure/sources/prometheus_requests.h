// SPDX-License-Identifier: MIT
// The requests of one job of the Prometheus source's worker, made one after another over its
// transport: at the start the configuration (for the scrape intervals) and each line's
// history, at a tick each line's newest value. Each group of requests ends within
// prometheus_timeout_ms; once the server has failed to reply, the rest are not made.
#pragma once

#include <string>
#include <vector>

#include "pressure/sources/http_transport.h"
#include "pressure/sources/prometheus_answer.h"
#include "pressure/sources/prometheus_source.h"

struct TickResult {
  std::vector<LineValue> lines;  // one per line
  std::vector<PrometheusExchange> exchanges;
  bool server_failed = false;  // no request brought a Prometheus answer: the server backs off
  std::string failure;         // the first, as the status line says it; "" when none
};

struct StartResult {
  bool answered = false;  // whether the server answered: if not, the start is made again
  std::vector<ScrapeInterval> intervals;  // per instance
  PrometheusBackfill backfill;
  std::vector<PrometheusExchange> exchanges;
  std::string failure;  // why the server did not answer, or the first line without history
};

struct RequestContext {
  const PrometheusSettings& settings;
  const PrometheusWatch& watch;
  HttpTransport& transport;
};

// The configuration, then each line's history up to `now` (Unix seconds).
StartResult run_start_requests(const RequestContext& context, double now);

// Each line's newest value, its query built with its instance's interval.
TickResult run_tick_requests(const RequestContext& context,
                             const std::vector<ScrapeInterval>& intervals);

// "no reply within 2 s": a request given up, and a round whose reply has not come by the next
// tick, which is given up the same way.
std::string no_reply_text();

// A tick result of gaps whose every line failed for `failure`.
TickResult failed_tick(int lines, const std::string& failure);
