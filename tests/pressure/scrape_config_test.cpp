// SPDX-License-Identifier: MIT
// The scrape interval of an instance from the configuration a Prometheus server writes back.
#include <gtest/gtest.h>

#include "pressure/sources/scrape_config.h"

namespace {

// Parts add up, so 1m30s is 60 + 30 = 90. Each unit may appear once and only after a larger one,
// which refuses 30s1m and 1s1s. A number without a unit, a fraction, a sign, a blank or an
// overlong number is refused, and so is a duration of zero, because an interval has to be
// positive.
TEST(PrometheusDuration, UnitsInFallingOrder) {
  struct Case {
    const char* text;
    double seconds;  // 0: refused
  } cases[] = {
      {"15s", 15},
      {"1m", 60},
      {"1m30s", 90},
      {"500ms", 0.5},
      {"1s500ms", 1.5},
      {"2h", 7200},
      {"1d", 86400},
      {"1w", 604800},
      {"0s", 0},
      {"", 0},
      {"15", 0},
      {"s", 0},
      {"1.5s", 0},
      {"30s1m", 0},
      {"1s1s", 0},
      {"-1s", 0},
      {"1 s", 0},
      {"1sec", 0},
      {"9999999999999s", 0},
  };
  for (const Case& c : cases) {
    double seconds = -1;
    // The expected result of the call follows from the table: true exactly where a positive number
    // of seconds is given.
    EXPECT_EQ(parse_prometheus_duration(c.text, seconds), c.seconds > 0) << c.text;
    // The output is compared only after success; for refused texts this test says nothing about
    // what it holds.
    if (c.seconds > 0) {
      EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
    }
  }
}

// As Prometheus 2.42 writes back a configuration of two jobs.
const char* const written_back =
    "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1m\n"
    "scrape_configs:\n- job_name: node\n  honor_timestamps: true\n  scrape_interval: 1s\n"
    "  scrape_timeout: 1s\n  metrics_path: /metrics\n  scheme: http\n  follow_redirects: true\n"
    "  enable_http2: true\n  static_configs:\n  - targets:\n    - 127.0.0.1:19101\n"
    "- job_name: slow\n  honor_timestamps: true\n  scrape_interval: 5s\n  scrape_timeout: 1s\n"
    "  metrics_path: /metrics\n  scheme: http\n  follow_redirects: true\n  enable_http2: true\n"
    "  static_configs:\n  - targets:\n    - 127.0.0.1:19102\n    - 127.0.0.1:19103\n";

// The job whose targets list the instance decides, and the global interval counts only if no job
// lists it. In the case without a global section the job's interval comes after its targets, so a
// job has to be read to its end before its answer is known. An interval that can't be parsed, or a
// global section in flow style, ends at the default of 15 seconds.
TEST(ScrapeInterval, TheJobListingTheInstanceElseTheGlobalOne) {
  struct Case {
    const char* yaml;
    const char* instance;
    const char* described;
  } cases[] = {
      {written_back, "127.0.0.1:19101", "1s (job node)"},
      {written_back, "127.0.0.1:19103", "5s (job slow)"},
      {written_back, "127.0.0.1:19104", "1s (global)"},
      // A job's "- targets" deeper or flush with its key, quoted, or in flow style.
      {"global:\n  scrape_interval: 30s\nscrape_configs:\n  - job_name: 'n'\n"
       "    scrape_interval: \"10s\"\n    static_configs:\n      - targets:\n"
       "        - 'web:9100'\n",
       "web:9100", "10s (job n)"},
      {"global:\n  scrape_interval: 30s\nscrape_configs:\n- job_name: n\n  scrape_interval: 10s\n"
       "  static_configs:\n  - targets: ['db:9100', \"web:9100\"]\n",
       "web:9100", "10s (job n)"},
      {"scrape_configs:\n- job_name: n\n  static_configs:\n  - targets:\n    - web:9100\n"
       "  scrape_interval: 2s\n",
       "web:9100", "2s (job n)"},
      // The instance as a job's label elsewhere is no target of it.
      {"global:\n  scrape_interval: 20s\nscrape_configs:\n- job_name: n\n  scrape_interval: 3s\n"
       "  static_configs:\n  - targets:\n    - db:9100\n    labels:\n      peer: web:9100\n",
       "web:9100", "20s (global)"},
      {"", "web:9100", "15s (the default: no scrape_interval in the configuration)"},
      {"global:\n  scrape_interval: often\n", "web:9100",
       "15s (the default: no scrape_interval in the configuration)"},
      {"global: {scrape_interval: 5s}\n", "web:9100",
       "15s (the default: no scrape_interval in the configuration)"},
  };
  // The description holds both the interval and where it came from, so a right number taken from
  // the wrong place still fails, for instance a job's 1s and the global 1s in the first cases.
  for (const Case& c : cases)
    EXPECT_EQ(describe_interval(scrape_interval_for(c.yaml, c.instance)), c.described)
        << c.instance << " in\n"
        << c.yaml;
}

}  // namespace
