// SPDX-License-Identifier: MIT
// The live watch fed by a Prometheus server in the test's hands: the history before the watch
// in the place of the gaps recorded before it came, one value or gap per line and tick, a
// failure said once and shown on the status line, Stop's report, the selftest, the CSV log's
// cells, and none of the machine's pressure files ever opened.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "pressure/reports.h"
#include "pressure/sources/prometheus_watch.h"
#include "pressure/sources/retry_backoff.h"
#include "tests/pressure/pressure_bench.h"
#include "tests/support/csv_lines.h"
#include "tests/support/fake_prometheus.h"

namespace {

// Gives false if the worker is still busy after 20 seconds, so a stuck worker fails a test instead
// of hanging it.
bool worker_idle(const PrometheusSource& source) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (describe_prometheus_source(source).busy) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The values of a console line, less its time column.
std::string values_part(const std::string& line) { return line.substr(7); }

// A watch of cpu some exact on two instances, three ticks of history; every line the fake
// server's, each request answered at once unless the test holds its gate.
struct ServerBench {
  // Members are destroyed in reverse order, so the server outlives the source, and the source
  // outlives the bench whose context refers to it.
  FakeServer server;
  PrometheusSource source;
  PressureBench bench;

  explicit ServerBench(const char* series = "cpu some exact") {
    PrometheusSettings settings;
    std::string error;
    if (!parse_prometheus_settings("http://fake:9090", "a:1;b:2", series, settings, error))
      std::abort();
    // Comes before the loop, which reads the selection and the choice from the state handed over
    // here.
    keep_prometheus_settings(source, bench.state, settings);
    // A resource outside the choice gets a null check. The others point into the bench's own
    // array, so they are valid as long as the bench is.
    for (int r = 0; r < psi_resource_count; ++r) {
      bench.checks[r].checked = bench.state.selected[r];
      bench.context.resource_checks[r] =
          takes_part(bench.state.choice, r) ? &bench.checks[r] : nullptr;
    }
    // The callback supplies the transport when the watch starts: true with the transport filled
    // in, or false with an error, as the last test does. It captures this, so a ServerBench must
    // stay where it was built.
    bench.context.feed =
        prometheus_feed(source, PrometheusWatch{2, 3}, [this](HttpTransport& out, std::string&) {
          out = server.transport();
          return true;
        });
  }

  // A tick once the worker has answered the round the last one left.
  void tick() {
    // A failed ASSERT leaves this function only; the test that called it goes on.
    ASSERT_TRUE(worker_idle(source));
    take_live_sample(bench.context);
  }

  // The watch started, its history taken at the first tick, and the round that tick left
  // answered.
  void start_with_history() {
    // On return the state holds four samples, and the fake's next answers, 3 and 4, are waiting
    // for the next tick. Tests that cut the server off afterwards rely on that waiting round.
    start_live_watch(bench.context);
    tick();
    ASSERT_TRUE(worker_idle(source));
  }

  // A failed attempt counts as well: it leaves no descriptor but does leave an error number.
  bool opened_any_pressure_file() const {
    for (const KeptPsiFile& kept : bench.files.kept)
      if (kept.fd >= 0 || kept.open_error != 0) return true;
    return false;
  }
};

// The time column is 7 characters wide, which is what values_part cuts off, and each value column
// is 13.
const char* const two_instances_header = "   t(s)      cpu a:1      cpu b:2   (stall %)\n";

TEST(PrometheusWatch, TheHistoryComesAtTheFirstTickThenOneValuePerLine) {
  ServerBench s;
  PressureBench& bench = s.bench;
  start_live_watch(bench.context);
  EXPECT_TRUE(bench.state.live_watch_on);
  EXPECT_EQ(bench.status_label.text, "watching live...");
  EXPECT_EQ(bench.full_label.text, "full avg10: not read (the series come from the server)");
  // The header is out before any reply has come. fresh() also uses it up, so the next read holds
  // sample lines only.
  EXPECT_EQ(bench.output.fresh(), two_instances_header);

  s.tick();
  // The fake's history is 0, 1, 2 at its steps, two seconds apart from the first; then the
  // start's own instant queries, answered 1 and 2.
  EXPECT_EQ(values_of(bench.state.series_history[0]), (std::vector<double>{0, 1, 2, 1}));
  EXPECT_EQ(values_of(bench.state.series_history[1]), (std::vector<double>{0, 1, 2, 2}));
  EXPECT_EQ(values_of(bench.state.sample_times).front(), 0);
  // The third history point lies two steps of 2 seconds after the first.
  EXPECT_EQ(bench.state.sample_times[2], 4);
  // The fourth sample is a live one whose time depends on the run, so only a lower bound is
  // checked, and its line is compared without the time column.
  EXPECT_GE(bench.state.sample_times[3], 4);
  const std::vector<std::string> lines = lines_of(bench.output.fresh());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "    0.0        0.00%        0.00%");
  EXPECT_EQ(lines[2], "    4.0        2.00%        2.00%");
  EXPECT_EQ(values_part(lines[3]), "        1.00%        2.00%");
  // The history counts as samples: three points and one live value make sample 4.
  EXPECT_EQ(bench.status_label.text, "sample 4: cpu a:1 1.00% cpu b:2 2.00%");
  ASSERT_EQ(bench.graph.series.size(), 2u);
  EXPECT_EQ(bench.graph.series[0].name, "cpu some exact a:1");
  EXPECT_EQ(bench.graph.series[1].name, "cpu some exact b:2");
  EXPECT_EQ(titles(bench.sample_list),
            (std::vector<std::string>{"SAMPLE", "T(s)", "CPU a:1", "CPU b:2"}));
  // The minimum of 0.00% comes from the history, since the live values are 1 and 2.
  EXPECT_EQ(bench.summary_label.text,
            "live: 4 samples; cpu a:1 min 0.00% max 2.00%; cpu b:2 min 0.00% max 2.00%");

  s.tick();  // the round the first tick left: the fake's instant queries 3 and 4
  EXPECT_EQ(bench.state.series_history[0].back(), 3);
  EXPECT_EQ(bench.state.series_history[1].back(), 4);
  EXPECT_EQ(bench.errors.all(), "");
  EXPECT_FALSE(s.opened_any_pressure_file());
}

TEST(PrometheusWatch, GapsBeforeTheHistoryCameAreReplacedByIt) {
  ServerBench s;
  PressureBench& bench = s.bench;
  s.server.set_gate(false);
  start_live_watch(bench.context);
  // Throws the header away, so that the gap's line is the first in the next read.
  bench.output.fresh();
  take_live_sample(bench.context);  // the start is still held: a gap, and why
  EXPECT_EQ(bench.state.sample_count, 1);
  EXPECT_TRUE(std::isnan(bench.state.series_history[0][0]));
  EXPECT_EQ(values_part(lines_of(bench.output.fresh())[0]), "            -            -");
  EXPECT_EQ(bench.status_label.text, "prometheus: no reply within 2 s");
  EXPECT_EQ(bench.errors.fresh(), "stallviz: prometheus http://fake:9090: no reply within 2 s\n");

  s.server.set_gate(true);
  // Waits for the late start and for the round the held tick left, then takes both the history and
  // a value.
  s.tick();
  const std::vector<std::string> lines = lines_of(bench.output.fresh());
  // The header again, three history lines and one live line.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0] + "\n", two_instances_header);  // the times start again
  EXPECT_EQ(lines[1], "    0.0        0.00%        0.00%");
  // Four and not five: the gap recorded while the start was held has been dropped, not kept beside
  // the history.
  EXPECT_EQ(bench.state.sample_count, 4);
  EXPECT_EQ(bench.state.series_history[0][0], 0);
  EXPECT_FALSE(std::isnan(bench.state.series_history[0][3]));
  EXPECT_EQ(bench.status_label.text.rfind("sample 4: ", 0), 0u);
}

TEST(PrometheusWatch, AServerGoneGivesGapsSaidOnceAndValuesAgainOnceItIsBack) {
  ServerBench s;
  PressureBench& bench = s.bench;
  s.start_with_history();
  // Takes effect with the next round sent, because the one before it has already been answered.
  s.server.set_reachable(false);
  s.tick();  // the round left before the server went was answered
  EXPECT_FALSE(std::isnan(bench.state.series_history[0].back()));
  for (int tick = 0; tick < 4; ++tick) {
    s.tick();
    EXPECT_TRUE(std::isnan(bench.state.series_history[0].back())) << tick;
    EXPECT_TRUE(std::isnan(bench.state.series_history[1].back())) << tick;
    EXPECT_EQ(bench.status_label.text, "prometheus: cannot connect to the server") << tick;
  }
  // Four failed ticks, one line of error; the status label carried the failure on each of them.
  EXPECT_EQ(bench.errors.fresh(),
            "stallviz: prometheus http://fake:9090: cannot connect to the server\n");

  s.server.set_reachable(true);
  // Stops at the first real value. The limit allows for the spacing of retries and keeps a source
  // that stays silent from looping for ever.
  for (int tick = 0; tick < 2 * max_retry_ticks && std::isnan(bench.state.series_history[0].back());
       ++tick)
    s.tick();
  EXPECT_FALSE(std::isnan(bench.state.series_history[0].back()));
  EXPECT_EQ(bench.status_label.text.rfind("sample ", 0), 0u) << bench.status_label.text;
  // The recovery shows on the status label and writes nothing to the errors.
  EXPECT_EQ(bench.errors.fresh(), "");
}

TEST(PrometheusWatch, StopEndsTheWorkerAndReportsTheMeansThatRefreshStartsAgain) {
  ServerBench s;
  PressureBench& bench = s.bench;
  s.start_with_history();
  stop_live_watch(bench.context);
  EXPECT_EQ(s.source.worker, nullptr);
  const std::string report = bench.output.fresh();
  // a:1 holds 0, 1, 2, 1, so its mean is 4 / 4 = 1.00; b:2 holds 0, 1, 2, 2, so 5 / 4 = 1.25. All
  // four samples fall within 60 seconds, which makes the 300-second means the same. The answers 3
  // and 4 were not taken by a tick and do not count.
  EXPECT_NE(
      report.find("final means of the last 60s/300s (exact shares):\n"
                  "  cpu a:1  60s= 1.00% 300s= 1.00%\n"
                  "  cpu b:2  60s= 1.25% 300s= 1.25%\n"
                  "stallviz: stopped after 4 samples; max cpu a:1 2.00%; max cpu b:2 2.00%\n"),
      std::string::npos)
      << report;
  // avg60 is a figure of the kernel's pressure files, which this watch does not read.
  EXPECT_EQ(report.find("avg60"), std::string::npos);
  EXPECT_EQ(bench.status_label.text, "stopped");

  start_live_watch(bench.context);  // Refresh
  EXPECT_NE(s.source.worker, nullptr);
  EXPECT_EQ(bench.state.sample_count, 0);
  s.tick();
  // The new worker fetches the history afresh: three points and one live value again.
  EXPECT_EQ(bench.state.sample_count, 4);
  EXPECT_FALSE(s.opened_any_pressure_file());
}

TEST(PrometheusWatch, TheSelftestShowsTheQueriesAndWhatTheyReturned) {
  ServerBench s;
  start_live_watch(s.bench.context);
  // The selftest shows what has been asked so far, so the start must be complete for its answers
  // to be there.
  ASSERT_TRUE(worker_idle(s.source));
  s.bench.output.fresh();
  run_selftest(s.bench.context);
  // No tick has been taken yet, so the part on the last tick shows the start's own instant
  // queries, answered 1 and 2.
  EXPECT_EQ(s.bench.output.fresh(),
            "stallviz --selftest\n"
            "prometheus http://fake:9090 (a:1, b:2)\n"
            "scrape interval of a:1: 1s (global)\n"
            "scrape interval of b:2: 1s (global)\n"
            "asked at the start:\n"
            "  scrape interval: /api/v1/status/config\n"
            "    -> a:1 1s (global), b:2 1s (global)\n"
            "  cpu some exact a:1: rate(node_pressure_cpu_waiting_seconds_total{instance=\"a:1\"}"
            "[4s]) * 100\n"
            "    -> 3 of 3 points\n"
            "  cpu some exact b:2: rate(node_pressure_cpu_waiting_seconds_total{instance=\"b:2\"}"
            "[4s]) * 100\n"
            "    -> 3 of 3 points\n"
            "asked at the last tick:\n"
            "  cpu some exact a:1: rate(node_pressure_cpu_waiting_seconds_total{instance=\"a:1\"}"
            "[4s]) * 100\n"
            "    -> 1.00\n"
            "  cpu some exact b:2: rate(node_pressure_cpu_waiting_seconds_total{instance=\"b:2\"}"
            "[4s]) * 100\n"
            "    -> 2.00\n"
            "SELFTEST OK\n");
  EXPECT_EQ(s.bench.status_label.text, "selftest: PASS");
  EXPECT_FALSE(s.opened_any_pressure_file());
}

TEST(PrometheusWatch, TheLogTakesTheNewestValuesWhileTheWorkerRuns) {
  ServerBench s;
  // Made once, before the watch starts, and used through its start, failure, recovery and stop, so
  // it has to look at the source afresh at each call.
  const auto cells = prometheus_log_cells(s.source);
  // A line without a value gives an empty cell, so the number of columns stays the same.
  EXPECT_EQ(cells(), (std::vector<std::string>{"", ""}));
  start_live_watch(s.bench.context);
  ASSERT_TRUE(worker_idle(s.source));
  EXPECT_EQ(cells(), (std::vector<std::string>{"1.00", "2.00"}));  // not taken by a tick yet
  s.server.set_reachable(false);
  // Takes the 1 and 2 and leaves a round that now fails. The cells follow that newest round and do
  // not keep the older values.
  s.tick();
  ASSERT_TRUE(worker_idle(s.source));
  EXPECT_EQ(cells(), (std::vector<std::string>{"", ""}));
  s.server.set_reachable(true);
  // One failure does not yet make the worker skip a round: the very next one is asked and answered
  // 3 and 4, as the failed round used up none of the fake's numbers.
  s.tick();
  ASSERT_TRUE(worker_idle(s.source));
  EXPECT_EQ(cells(), (std::vector<std::string>{"3.00", "4.00"}));
  stop_live_watch(s.bench.context);
  // Stopping empties the cells, so old values are not logged as if they were current.
  EXPECT_EQ(cells(), (std::vector<std::string>{"", ""}));
}

TEST(PrometheusWatch, TheExampleDataStopsTheWorkerAndShowsItsOwnFullLine) {
  ServerBench s;
  start_live_watch(s.bench.context);
  show_example_data(s.bench.context);
  // With the worker ended, no server value can arrive among the eight example samples.
  EXPECT_EQ(s.source.worker, nullptr);
  EXPECT_EQ(s.bench.state.sample_count, 8);
  EXPECT_EQ(s.bench.full_label.text, "full avg10:  cpu 0.00%");
}

TEST(PrometheusWatch, ATransportThatCannotBeOpenedLeavesTheWatchOffAndSaysWhy) {
  ServerBench s;
  // Replaces the bench's feed before the start, so this callback is the one that is asked for a
  // transport.
  s.bench.context.feed =
      prometheus_feed(s.source, PrometheusWatch{2, 3}, [](HttpTransport&, std::string& error) {
        error = "libcurl cannot open a session";
        return false;
      });
  start_live_watch(s.bench.context);
  // The start is given up as a whole: the watch stays off, the reason goes to the label and to the
  // errors, and not even the header is printed.
  EXPECT_FALSE(s.bench.state.live_watch_on);
  EXPECT_EQ(s.bench.status_label.text, "prometheus: libcurl cannot open a session");
  EXPECT_EQ(s.bench.errors.all(),
            "stallviz: prometheus http://fake:9090: libcurl cannot open a session\n");
  EXPECT_EQ(s.bench.output.all(), "");
}

}  // namespace
