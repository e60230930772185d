// SPDX-License-Identifier: MIT
// How often a Prometheus server scrapes an instance, read from the YAML of its loaded
// configuration (/api/v1/status/config): the job that lists the instance among its static
// targets, else the global interval, else 15 s.
#pragma once

#include <string>
#include <string_view>

// Prometheus's own default, and what holds where the configuration cannot be read.
constexpr double fallback_scrape_seconds = 15;

enum class IntervalOrigin { job, global, fallback };

struct ScrapeInterval {
  double seconds = fallback_scrape_seconds;
  IntervalOrigin origin = IntervalOrigin::fallback;
  std::string job;  // the job's name, for IntervalOrigin::job
  std::string why;  // why the fallback holds, for IntervalOrigin::fallback
};

// A Prometheus duration: whole numbers with units in falling order ("1m30s", "500ms", "2h");
// false for anything else and for zero.
bool parse_prometheus_duration(std::string_view text, double& seconds);

// The interval at which the configuration `yaml` scrapes `instance`.
ScrapeInterval scrape_interval_for(std::string_view yaml, std::string_view instance);

// "1s (job node)", "15s (global)", "15s (the default: <why>)".
std::string describe_interval(const ScrapeInterval& interval);
