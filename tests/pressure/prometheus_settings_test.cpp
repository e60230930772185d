// SPDX-License-Identifier: MIT
// A Prometheus server's settings: the URL, the instance list, the series it can serve and the
// lines they make, and the queries built from them with every outside text kept as data.
#include <gtest/gtest.h>

#include "pressure/resources.h"
#include "pressure/sources/prometheus_query.h"
#include "pressure/sources/prometheus_settings.h"
#include "pressure/sources/retry_backoff.h"

namespace {

TEST(PrometheusUrl, UsableUrlsAndWhatIsShownOfThem) {
  struct Case {
    const char* value;
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://127.0.0.1:9090", "http://127.0.0.1:9090", "http://127.0.0.1:9090"},
      {"https://prom.example.org/", "https://prom.example.org", "https://prom.example.org"},
      {"HTTP://prom:9090/prometheus//", "HTTP://prom:9090/prometheus",
       "HTTP://prom:9090/prometheus"},
      {"http://[::1]:9090", "http://[::1]:9090", "http://[::1]:9090"},
      {"http://[fe80::1]", "http://[fe80::1]", "http://[fe80::1]"},
      {"https://reader:s3cret@prom:443/x", "https://reader:s3cret@prom:443/x",
       "https://prom:443/x"},
  };
  for (const Case& c : cases) {
    PrometheusServer server;
    std::string error;
    ASSERT_TRUE(parse_prometheus_url(c.value, server, error)) << c.value << ": " << error;
    EXPECT_EQ(server.url, c.url);
    EXPECT_EQ(server.shown, c.shown);
  }
}

TEST(PrometheusUrl, UnusableUrlsSayWhyAndNeverEchoAPassword) {
  struct Case {
    const char* value;
    const char* error;
  } cases[] = {
      {"", "STALLVIZ_PROMETHEUS='': not an http or https URL"},
      {"ftp://prom:21", "STALLVIZ_PROMETHEUS='ftp://prom:21': not an http or https URL"},
      {"prom:9090", "STALLVIZ_PROMETHEUS='prom:9090': not an http or https URL"},
      {"file:///etc/passwd", "STALLVIZ_PROMETHEUS='file:///etc/passwd': not an http or https URL"},
      {"http://", "STALLVIZ_PROMETHEUS='http://': no host[:port] after the scheme"},
      {"http://prom:0", "STALLVIZ_PROMETHEUS='http://prom:0': no host[:port] after the scheme"},
      {"http://prom:http",
       "STALLVIZ_PROMETHEUS='http://prom:http': no host[:port] after the scheme"},
      {"http://pr om", "STALLVIZ_PROMETHEUS='http://pr om': a blank or control character in it"},
      {"http://prom/\n",
       "STALLVIZ_PROMETHEUS='http://prom/\n': a blank or control character in it"},
      {"http://prom/api?x=1",
       "STALLVIZ_PROMETHEUS='http://prom/api?x=1': a query or fragment in it; give the server's "
       "address only"},
      {"http://u:s3cret@", "STALLVIZ_PROMETHEUS: no host[:port] after the scheme"},
      {"gopher://u:s3cret@prom", "STALLVIZ_PROMETHEUS: not an http or https URL"},
  };
  for (const Case& c : cases) {
    PrometheusServer server;
    std::string error;
    EXPECT_FALSE(parse_prometheus_url(c.value, server, error)) << c.value;
    EXPECT_EQ(error, c.error);
  }
}

TEST(InstanceList, ListsInOrderAndTheirFaults) {
  struct Case {
    const char* value;
    std::vector<std::string> instances;  // empty: refused with `error`
    const char* error;
  } cases[] = {
      {"10.0.0.7:9100", {"10.0.0.7:9100"}, ""},
      {" web-1:9100 ;db_2.lan:9100;", {"web-1:9100", "db_2.lan:9100"}, ""},
      {"[::1]:9100;[fe80::2]:1", {"[::1]:9100", "[fe80::2]:1"}, ""},
      {"", {}, "STALLVIZ_INSTANCE='' names no instance (HOST:PORT[;HOST:PORT...])"},
      {" ; ", {}, "STALLVIZ_INSTANCE=' ; ' names no instance (HOST:PORT[;HOST:PORT...])"},
      {"web-1", {}, "STALLVIZ_INSTANCE: 'web-1': expected HOST:PORT"},
      {"web-1:", {}, "STALLVIZ_INSTANCE: 'web-1:': the port is not a number from 1 to 65535"},
      {"web-1:65536",
       {},
       "STALLVIZ_INSTANCE: 'web-1:65536': the port is not a number from 1 to 65535"},
      {":9100",
       {},
       "STALLVIZ_INSTANCE: ':9100': the host is not a name, an IPv4 address or a "
       "bracketed IPv6 one"},
      {"a\"}[1m]) or vector(1) #:9100",
       {},
       "STALLVIZ_INSTANCE: 'a\"}[1m]) or vector(1) #:9100': the host is not a name, an IPv4 "
       "address or a bracketed IPv6 one"},
      {"a:1;b:2;a:1", {}, "STALLVIZ_INSTANCE: 'a:1': named twice"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> instances;
    std::string error;
    const bool parsed = parse_instance_list(c.value, instances, error);
    EXPECT_EQ(parsed, !c.instances.empty()) << c.value;
    EXPECT_EQ(instances, c.instances) << c.value;
    EXPECT_EQ(error, c.error) << c.value;
  }
}

std::vector<std::string> line_names(const PrometheusSettings& settings) {
  std::vector<std::string> names;
  for (int line = 0; line < prometheus_line_count(settings); ++line)
    names.push_back(prometheus_line_name(settings, line));
  return names;
}

TEST(PrometheusSettings, SeriesFollowEachOtherWithTheirInstancesAndDefaultToExact) {
  PrometheusSettings settings;
  std::string error;
  ASSERT_TRUE(parse_prometheus_settings("http://prom:9090", "a:1;b:2", "", settings, error));
  EXPECT_EQ(line_names(settings),
            (std::vector<std::string>{"cpu some exact a:1", "cpu some exact b:2",
                                      "memory some exact a:1", "memory some exact b:2",
                                      "io some exact a:1", "io some exact b:2"}));
  ASSERT_TRUE(parse_prometheus_settings("http://prom:9090", "a:1;b:2;c:3;d:4",
                                        "memory full exact; io full exact", settings, error));
  EXPECT_EQ(prometheus_line_count(settings), 8);
  EXPECT_EQ(prometheus_line_name(settings, 5), "io full exact b:2");
  // The history's series are the lines, in the same order and by the same names.
  const SeriesChoice lines = prometheus_line_choice(settings);
  ASSERT_EQ(lines.count, 8);
  for (int line = 0; line < lines.count; ++line)
    EXPECT_EQ(series_name(lines.series[line]), prometheus_line_name(settings, line));
  EXPECT_EQ(lines.series[5].instance, "b:2");
}

TEST(PrometheusSettings, RefusedChoicesNameTheSettingAndTheReason) {
  struct Case {
    const char* instances;
    const char* series;
    const char* error;
  } cases[] = {
      {"a:1", "cpu some avg10",
       "STALLVIZ_SERIES: 'cpu some avg10': a Prometheus server serves only exact series"},
      {"a:1", "io full exact; memory some avg300",
       "STALLVIZ_SERIES: 'memory some avg300': a Prometheus server serves only exact series"},
      {"a:1", "cpu full exact",
       "STALLVIZ_SERIES: 'cpu full exact': node_exporter has no counter for it"},
      {"a:1", "disk some exact",
       "STALLVIZ_SERIES: 'disk some exact': unknown resource 'disk' (cpu, memory, io or irq)"},
      {"a:1;b:2;c:3", "", "STALLVIZ_INSTANCE: 3 series x 3 instances make 9 lines, more than 8"},
      {"a:1;b:2;c:3;d:4;e:5;f:6;g:7;h:8;i:9", "io some exact",
       "STALLVIZ_INSTANCE: 1 series x 9 instances make 9 lines, more than 8"},
  };
  for (const Case& c : cases) {
    PrometheusSettings settings;
    std::string error;
    EXPECT_FALSE(
        parse_prometheus_settings("http://prom:9090", c.instances, c.series, settings, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(ExporterCounters, EveryResourceHasARowAndEachLineItsCounter) {
  for (const PsiResource& resource : psi_resources) {
    bool found = false;
    for (const ExporterCounters& row : node_exporter_counters)
      found = found || std::string(row.resource) == resource.name;
    EXPECT_TRUE(found) << resource.name << " has no row in node_exporter_counters";
  }
  const SeriesSpec memory_full{resource_named("memory"), PsiLineKind::full, SeriesMeasure::exact};
  EXPECT_STREQ(exporter_counter(memory_full), "node_pressure_memory_stalled_seconds_total");
  const SeriesSpec cpu_some{resource_named("cpu"), PsiLineKind::some, SeriesMeasure::exact};
  EXPECT_STREQ(exporter_counter(cpu_some), "node_pressure_cpu_waiting_seconds_total");
}

TEST(PrometheusQuery, TheRateOfTheCounterOverFourScrapeIntervals) {
  const SeriesSpec io_full{resource_named("io"), PsiLineKind::full, SeriesMeasure::exact};
  EXPECT_EQ(series_query(io_full, "10.0.0.7:9100", 15),
            "rate(node_pressure_io_stalled_seconds_total{instance=\"10.0.0.7:9100\"}[60s]) * 100");
  EXPECT_EQ(rate_window(1), "4s");
  EXPECT_EQ(rate_window(1.5), "6s");
  EXPECT_EQ(rate_window(0.25), "1s");
  EXPECT_EQ(rate_window(1.625), "6500ms");
}

TEST(PrometheusQuery, OutsideTextStaysInsideItsStringAndParameter) {
  EXPECT_EQ(promql_string_escaped("a\"} or vector(1) {x=\"\\"), "a\\\"} or vector(1) {x=\\\"\\\\");
  EXPECT_EQ(promql_string_escaped("a\nb\x7f"), "a\\x0Ab\\x7F");
  EXPECT_EQ(url_query_escaped("rate(x{instance=\"a:1\"}[4s]) * 100&step=1#"),
            "rate%28x%7Binstance%3D%22a%3A1%22%7D%5B4s%5D%29%20%2A%20100%26step%3D1%23");
  EXPECT_EQ(url_query_escaped("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(url_query_escaped("\xff"), "%FF");
  EXPECT_EQ(instant_query_url("http://prom:9090/p", "up"),
            "http://prom:9090/p/api/v1/query?query=up");
  EXPECT_EQ(range_query_url("http://prom:9090", "up", 1700000000.25, 1700000238.25, 2),
            "http://prom:9090/api/v1/query_range?query=up&start=1700000000.250"
            "&end=1700000238.250&step=2.000");
  EXPECT_EQ(config_url("https://p"), "https://p/api/v1/status/config");
}

TEST(RetryBackoff, AsksAgainAfterOneTwoFourAndAtMostEightTicks) {
  RetryBackoff backoff;
  std::string pattern;  // per tick: a request ('a') or a tick let pass ('.')
  for (int failure = 0; failure < 5; ++failure) {
    note_failure(backoff);
    while (!ask_this_tick(backoff)) pattern += '.';
    pattern += 'a';
  }
  EXPECT_EQ(pattern, "a.a...a.......a.......a");
  note_success(backoff);
  note_failure(backoff);
  EXPECT_TRUE(ask_this_tick(backoff));
}

}  // namespace
