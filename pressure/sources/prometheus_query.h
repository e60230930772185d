// SPDX-License-Identifier: MIT
// The queries a Prometheus server is asked: node_exporter's pressure counters, the PromQL rate
// of one series of one instance, and the request URLs, every outside text escaped as data.
#pragma once

#include <string>
#include <string_view>

#include "pressure/series.h"

// The counters node_exporter's pressure collector exports, by resource name: "waiting" counts
// the kernel's "some" line, "stalled" its "full" line; null where it exports none.
struct ExporterCounters {
  const char* resource;
  const char* some;
  const char* full;
};

inline constexpr ExporterCounters node_exporter_counters[] = {
    {"cpu", "node_pressure_cpu_waiting_seconds_total", nullptr},
    {"memory", "node_pressure_memory_waiting_seconds_total",
     "node_pressure_memory_stalled_seconds_total"},
    {"io", "node_pressure_io_waiting_seconds_total", "node_pressure_io_stalled_seconds_total"},
    {"irq", nullptr, "node_pressure_irq_stalled_seconds_total"},
};

// The counter of a series' resource and line; null when node_exporter has none.
const char* exporter_counter(const SeriesSpec& series_spec);

// `text` as the inside of a PromQL double-quoted string.
std::string promql_string_escaped(std::string_view text);

// `text` as one URL query parameter: everything but letters, digits and -._~ percent-encoded.
std::string url_query_escaped(std::string_view text);

// The rate window: four scrape intervals, as a PromQL duration ("60s", "6500ms").
std::string rate_window(double scrape_interval_seconds);

// rate(<counter>{instance="<instance>"}[<window>]) * 100: the share of time stalled, in percent.
std::string series_query(const SeriesSpec& series_spec, std::string_view instance,
                         double scrape_interval_seconds);

std::string config_url(std::string_view server_url);
std::string instant_query_url(std::string_view server_url, std::string_view query);
// Points at start, start + step, ... up to end (Unix seconds).
std::string range_query_url(std::string_view server_url, std::string_view query, double start,
                            double end, double step);
