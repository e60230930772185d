// SPDX-License-Identifier: MIT
// A Prometheus server as the live watch's source: the process's server source, the feed
// through which the watch's start, tick and stop and the selftest ask it, and the CSV log's
// cells from its newest values.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pressure/sample_feed.h"
#include "pressure/sources/curl_transport.h"
#include "pressure/sources/prometheus_source.h"

struct PressureState;

// The process's server source, beside the other pressure state: given its settings before any
// window opens when STALLVIZ_PROMETHEUS names a server, its worker started and stopped by the
// live watch (main thread only). At exit its destructor stops the worker, which uses nothing
// of static storage but libcurl's table (never torn down); the CSV log's cells hold the newest
// values by a share of their own, so the source may go before or after anything else.
extern PrometheusSource prometheus_source;

// Whether the source was given a server to read.
bool reads_prometheus(const PrometheusSource& source);

// Gives the source its settings, and the state their lines (series x instance) as its series.
void keep_prometheus_settings(PrometheusSource& source, PressureState& state,
                              const PrometheusSettings& settings);

// How a start reaches the server: libcurl in the program; tests hand in a transport of theirs.
using TransportOpener = std::function<bool(HttpTransport& out, std::string& error)>;

// The feed of the source for a watch that ticks as `watch` says. Each start starts the worker
// anew (which asks for the history and the first values at once); each tick first puts the
// history in the place of the gaps recorded before it came, then records one value or gap per
// line, says a new failure once on the error stream and shows it on the status line.
SampleFeed prometheus_feed(PrometheusSource& source, const PrometheusWatch& watch,
                           TransportOpener open_transport = open_curl_transport);

// The CSV log's cells: each line's newest value with two decimals, empty where there is none.
// Any thread, at any point of the exit.
std::function<std::vector<std::string>()> prometheus_log_cells(const PrometheusSource& source);

// The selftest: where the pressure comes from, each instance's scrape interval and where it was
// read, then every request the source made at its start and at the last tick with its answer.
std::string format_prometheus_selftest(const std::string& source_name,
                                       const PrometheusDescription& description);
