// SPDX-License-Identifier: MIT
// Pressure from a Prometheus server, as the live watch takes it: at each tick one value or gap
// per line, and once the history before the watch began. A worker thread of its own does the
// asking; a tick only takes what has come and leaves the next request, never waiting.
//
// The request a tick leaves is answered by the next tick: the value a tick shows is the rate
// up to the tick before (R, four scrape intervals, is far longer than the tick). A reply that
// has not come by then makes a gap, and so does a tick the back-off lets pass; no value is
// ever repeated. At the start the worker reads the scrape intervals and the history before it
// asks for the first value, so no tick has a value before the backfill is there to take.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pressure/sources/http_transport.h"
#include "pressure/sources/prometheus_settings.h"

// Each request, and each tick's requests together, are given up after this long.
constexpr int prometheus_timeout_ms = 2000;

// How the live watch ticks.
struct PrometheusWatch {
  double tick_seconds = 2;   // the step of the history
  int backfill_ticks = 120;  // the history asked for at the start, in ticks
};

struct PrometheusSample {
  std::vector<double> values;  // one per line (prometheus_line order); NaN: a gap this tick
  std::string status;          // for the status line; "" when every line has its value
  std::string report;  // a failure not reported since the last good tick: for standard error
};

// The history before the watch began: backfill_ticks values per line, one tick apart, the
// last at the start, oldest first; NaN where the server has none.
struct PrometheusBackfill {
  std::vector<std::vector<double>> values;  // [line][tick]
  double step_seconds = 0;
  double end_time = 0;  // Unix seconds of the last value
};

// For the selftest: a request made, and what it brought.
struct PrometheusExchange {
  std::string what;      // "memory some exact 10.0.0.7:9100", or "scrape interval"
  std::string query;     // the PromQL, or the API path
  std::string returned;  // "12.34", "120 points", "1s (job node)", "error: ..."
};

struct PrometheusDescription {
  std::string server;  // the URL without its password
  std::vector<std::string> instances;
  std::vector<std::string> intervals;     // per instance, where each came from
  std::vector<PrometheusExchange> start;  // the configuration and the backfill
  std::vector<PrometheusExchange> last_tick;
  bool busy = false;  // a round of requests waits for the worker or is under way
};

struct PrometheusWorker;  // the thread and what it shares with the ticks

// The newest value of each line the worker got, for readers on other threads (the CSV log).
// Shared, so that a reader holds it even while the source that fills it is torn down at exit.
struct PrometheusLatest {
  std::mutex mutex;
  std::vector<double> values;  // one per line; NaN: none
};

struct PrometheusSource {
  PrometheusSettings settings;
  PrometheusWatch watch;
  std::unique_ptr<PrometheusWorker> worker;
  std::shared_ptr<PrometheusLatest> latest = std::make_shared<PrometheusLatest>();

  PrometheusSource();
  PrometheusSource(const PrometheusSource&) = delete;
  PrometheusSource& operator=(const PrometheusSource&) = delete;
  ~PrometheusSource();  // stops the worker
};

// Starts the worker over libcurl, which at once reads the configuration and the backfill.
// False with the reason when libcurl cannot be set up.
bool start_prometheus_source(PrometheusSource& source, const PrometheusSettings& settings,
                             const PrometheusWatch& watch, std::string& error);
// The same over a transport of the caller's; false when the thread cannot be started.
bool start_prometheus_source(PrometheusSource& source, const PrometheusSettings& settings,
                             const PrometheusWatch& watch, HttpTransport transport,
                             std::string& error);

// This tick's values; main thread only, never waits. Ask for the backfill first.
PrometheusSample take_prometheus_sample(PrometheusSource& source);

// The backfill, once, when it has come.
bool take_prometheus_backfill(PrometheusSource& source, PrometheusBackfill& out);

PrometheusDescription describe_prometheus_source(const PrometheusSource& source);

// "prometheus http://10.0.0.7:9090 (10.0.0.7:9100, 10.0.0.8:9100)": where the texts say the
// pressure comes from.
std::string prometheus_source_name(const PrometheusSettings& settings);

// Cuts a request under way short and waits for the worker to end; a stopped source can be
// started again. A stopped source has no newest values.
void stop_prometheus_source(PrometheusSource& source);

// Each line's newest value: of the last round the worker finished, taken by a tick or not; NaN
// where that round had none for it. None at all before the first round and after a stop. Any
// thread.
std::vector<double> prometheus_latest_values(PrometheusLatest& latest);

// Unix seconds now: the clock of the backfill's times.
double unix_seconds_now();
