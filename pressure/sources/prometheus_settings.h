// SPDX-License-Identifier: MIT
// What STALLVIZ_PROMETHEUS, STALLVIZ_INSTANCE and the series choice ask of a Prometheus server:
// its address, the instances watched, the exact series, and the lines they make together.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pressure/series.h"

struct PrometheusServer {
  std::string url;    // as given, less trailing '/': it may hold user:password@
  std::string shown;  // what texts show of it: the same without user:password@
};

struct PrometheusSettings {
  PrometheusServer server;
  std::vector<std::string> instances;  // HOST:PORT, as Prometheus labels them
  SeriesChoice series;                 // every one exact
};

// Each series is drawn once per instance, and the window holds as many lines as one series
// choice may.
constexpr int max_prometheus_lines = max_series;

// A line: one series of one instance. Lines run series by series, instances in their order.
struct PrometheusLine {
  int series = 0;
  int instance = 0;
};

int prometheus_line_count(const PrometheusSettings& settings);
PrometheusLine prometheus_line(const PrometheusSettings& settings, int line);
// "memory full exact 10.0.0.7:9100".
std::string prometheus_line_name(const PrometheusSettings& settings, int line);
// Every line as a series of its own, its instance set: what the history records and the views
// show, one line each.
SeriesChoice prometheus_line_choice(const PrometheusSettings& settings);

// An http or https URL with a host, and no query, fragment, blank or control character.
bool parse_prometheus_url(std::string_view value, PrometheusServer& out, std::string& error);

// HOST:PORT pieces separated by ';' (blanks around a piece and empty pieces are skipped): HOST a
// name, an IPv4 address or a bracketed IPv6 one, PORT 1 to 65535; none repeated.
bool parse_instance_list(std::string_view value, std::vector<std::string>& out, std::string& error);

// The three settings' values; an empty series text stands for the default series in their
// exact forms. The error text starts with the setting it is about.
bool parse_prometheus_settings(std::string_view url, std::string_view instances,
                               std::string_view series, PrometheusSettings& out,
                               std::string& error);

// Why this build cannot read a Prometheus server (the library it was built without); "" when
// it can.
std::string prometheus_client_missing();
