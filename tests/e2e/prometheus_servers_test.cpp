// SPDX-License-Identifier: MIT
// Pressure from the real servers, on loopback: two node_exporters read fixture pressure files
// whose totals grow at known shares of the time, a Prometheus server scrapes them every
// second. The source must give those shares, for both instances, in its backfill and at every
// tick; with the server stopped it gives gaps and says so once, and once the server is back
// it gives the shares again by itself. The program itself, reading the server, must show the
// same in its console log and its CSV log.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pressure/resources.h"
#include "pressure/series.h"
#include "pressure/sources/prometheus_source.h"
#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/csv_lines.h"
#include "tests/support/prometheus_servers.h"
#include "tests/support/psi_namespace.h"

namespace {

using Clock = std::chrono::steady_clock;

// The series watched.
const char* const watched_series =
    "cpu some exact; memory full exact; io some exact; io full exact";

double expected_share(const PrometheusSettings& settings, int line) {
  const PrometheusLine which = prometheus_line(settings, line);
  const SeriesSpec& series_spec = settings.series.series[which.series];
  return exporter_share(which.instance, psi_resources[series_spec.resource].name,
                        line_word(series_spec.line));
}

// The servers, started once for every test of the file; each test finds them serving.
class PrometheusServers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!prometheus_servers_installed()) return;
    servers_ = new Servers;
    servers_->start_exporters();
    servers_->start_prometheus();
    started_ = servers_->scraped(6);
  }
  static void TearDownTestSuite() {
    delete servers_;
    servers_ = nullptr;
  }
  void SetUp() override {
    if (!servers_)
      GTEST_SKIP() << "needs Debian's prometheus and prometheus-node-exporter (./test.sh installs "
                      "them)";
    ASSERT_TRUE(started_) << servers_->log_text();
    ASSERT_TRUE(servers_->serving_shares()) << servers_->log_text();
  }
  static Servers& the_servers() { return *servers_; }

 private:
  static Servers* servers_;
  static bool started_;
};

Servers* PrometheusServers::servers_ = nullptr;
bool PrometheusServers::started_ = false;

// Every line's value within a point of its share.
void expect_shares(const PrometheusSettings& settings, const std::vector<double>& values,
                   const char* when) {
  ASSERT_EQ(values.size(), static_cast<std::size_t>(prometheus_line_count(settings)));
  for (int line = 0; line < prometheus_line_count(settings); ++line)
    EXPECT_NEAR(values[static_cast<std::size_t>(line)], expected_share(settings, line), 1.0)
        << prometheus_line_name(settings, line) << " " << when;
}

bool worker_idle(const PrometheusSource& source) {
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (describe_prometheus_source(source).busy)
    if (Clock::now() > until)
      return false;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

// The next tick, a second after the last, once the round before it has been answered.
PrometheusSample tick(PrometheusSource& source) {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(worker_idle(source));
  return take_prometheus_sample(source);
}

bool near_shares(const PrometheusSettings& settings, const PrometheusSample& sample) {
  for (int line = 0; line < prometheus_line_count(settings); ++line)
    if (!(std::fabs(sample.values[static_cast<std::size_t>(line)] -
                    expected_share(settings, line)) <= 1))
      return false;
  return true;
}

TEST_F(PrometheusServers, TheSourceGivesTheSharesOfTwoExportersThroughAServerThatGoesAndComesBack) {
  Servers& servers = the_servers();
  PrometheusSettings settings;
  std::string error;
  ASSERT_TRUE(parse_prometheus_settings(servers.url(),
                                        servers.instance(0) + ";" + servers.instance(1),
                                        watched_series, settings, error))
      << error;
  PrometheusSource source;
  ASSERT_TRUE(start_prometheus_source(source, settings, PrometheusWatch{1, 120}, error)) << error;
  ASSERT_TRUE(worker_idle(source));

  // The history is there at once: the last points of the backfill carry the shares.
  PrometheusBackfill backfill;
  ASSERT_TRUE(take_prometheus_backfill(source, backfill));
  ASSERT_EQ(backfill.values.size(), 8u);
  for (const std::vector<double>& line : backfill.values) ASSERT_EQ(line.size(), 120u);
  std::vector<double> last;
  for (const std::vector<double>& line : backfill.values) last.push_back(line.back());
  expect_shares(settings, last, "at the end of the backfill");
  const PrometheusDescription described = describe_prometheus_source(source);
  EXPECT_EQ(described.intervals, (std::vector<std::string>{"1s (job first)", "1s (job second)"}));

  for (int k = 0; k < 3; ++k) {
    const PrometheusSample sample = tick(source);
    EXPECT_EQ(sample.status, "");
    expect_shares(settings, sample.values, "at a live tick");
  }

  // The round the last tick left is answered while the server is up, and the tick after the
  // stop shows it; the ticks after that find the server gone.
  ASSERT_TRUE(worker_idle(source));
  servers.stop_prometheus();
  expect_shares(settings, tick(source).values, "asked before the stop");
  std::string reports;
  for (int k = 0; k < 3; ++k) {
    const PrometheusSample sample = tick(source);
    EXPECT_EQ(sample.status, "prometheus: cannot connect to the server");
    for (double value : sample.values) EXPECT_TRUE(std::isnan(value));
    reports += sample.report;
  }
  EXPECT_EQ(reports, "stallviz: prometheus " + servers.url() + ": cannot connect to the server\n");

  // Back, the server's rate() first sees the few scrapes since its start, and gives less until
  // they span the window again.
  servers.start_prometheus();
  PrometheusSample back;
  for (int k = 0; k < 40 && !near_shares(settings, back = tick(source)); ++k) {
  }
  EXPECT_EQ(back.status, "") << servers.log_text();
  expect_shares(settings, back.values, "once the server is back");
}

// ---- the program

// The program's default lines with a server: cpu, memory and io some exact, each of the two
// exporters in turn.
double default_line_share(std::size_t line) {
  static const char* const resources[] = {"cpu", "memory", "io"};
  return exporter_share(static_cast<int>(line % 2), resources[line / 2], "some");
}
constexpr std::size_t default_lines = 6;

// A value of the console or the CSV log: a number, or a gap ("-" or an empty cell).
double value_of(const std::string& text) {
  if (text.empty() || text == "-") return std::nan("");
  return std::strtod(text.c_str(), nullptr);
}

bool near_default_shares(const std::vector<double>& values) {
  if (values.size() != default_lines) return false;
  for (std::size_t line = 0; line < default_lines; ++line)
    if (!(std::fabs(values[line] - default_line_share(line)) <= 1)) return false;
  return true;
}

bool all_gaps(const std::vector<double>& values) {
  if (values.empty()) return false;
  for (double value : values)
    if (!std::isnan(value)) return false;
  return true;
}

struct ConsoleSample {
  double t = 0;
  std::vector<double> values;
};

// The sample lines of the console log: a time, then a value or "-" per line.
std::vector<ConsoleSample> console_samples(const std::string& out) {
  std::vector<ConsoleSample> samples;
  for (const std::string& line : lines_of(out)) {
    std::istringstream words(line);
    ConsoleSample sample;
    std::string word;
    if (!(words >> word) || word.find_first_not_of("0123456789.") != std::string::npos) continue;
    sample.t = value_of(word);
    while (words >> word) sample.values.push_back(value_of(word));
    samples.push_back(sample);
  }
  return samples;
}

// The value cells of the CSV log's sample rows.
std::vector<std::vector<double>> csv_rows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : read_lines(path)) {
    if (event_of(line) != "sample") continue;
    std::vector<double> row;
    std::istringstream cells(line);
    std::string cell;
    for (int column = 0; std::getline(cells, cell, ','); ++column)
      if (column >= 3) row.push_back(value_of(cell));
    if (line.back() == ',') row.push_back(std::nan(""));
    rows.push_back(row);
  }
  return rows;
}

// Reads the program's output until `done` holds of its console samples; false when the time
// is up.
bool until_samples(AppSession& app,
                   const std::function<bool(const std::vector<ConsoleSample>&)>& done,
                   double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done(console_samples(app.process().out()))) {
    if (Clock::now() > until) return false;
    app.process().pump(0.1);
  }
  return true;
}

TEST_F(PrometheusServers, TheProgramShowsBothInstancesSharesFromTheHistoryOnThroughAStoppedServer) {
  Servers& servers = the_servers();
  const std::string dir = make_temp_dir("prometheus-app");
  const std::string csv = dir + "/run.csv";
  AppSession app({"--logging", csv, "--interval", "1"}, "",
                 {{"STALLVIZ_PROMETHEUS", servers.url()},
                  {"STALLVIZ_INSTANCE", servers.instance(0) + ";" + servers.instance(1)}});
  ASSERT_TRUE(app.wait_for_window(30)) << app.process().err();

  // The first tick brings the history the graph holds: 120 samples two seconds apart, and the
  // tick's own, long before live ticks two seconds apart could have made as many.
  const auto count_at_least = [](std::size_t count) {
    return [count](const std::vector<ConsoleSample>& samples) { return samples.size() >= count; };
  };
  ASSERT_TRUE(until_samples(app, count_at_least(121), 20)) << app.process().out();
  std::vector<ConsoleSample> samples = console_samples(app.process().out());
  EXPECT_EQ(samples[0].t, 0);
  EXPECT_EQ(samples[119].t, 238);
  EXPECT_TRUE(near_default_shares(samples[119].values)) << "the end of the history";
  EXPECT_TRUE(near_default_shares(samples[120].values)) << "the first tick";
  ASSERT_TRUE(until_samples(app, count_at_least(124), 20));
  samples = console_samples(app.process().out());
  for (std::size_t k = 121; k < 124; ++k) EXPECT_TRUE(near_default_shares(samples[k].values)) << k;

  // The server stopped: said once, and gaps until it is back, without a restart of stallviz.
  servers.stop_prometheus();
  const std::string gone =
      "stallviz: prometheus " + servers.url() + ": cannot connect to the server\n";
  ASSERT_TRUE(app.process().wait_for_err(gone, 30)) << app.process().err();
  const std::size_t at_stop = console_samples(app.process().out()).size();
  ASSERT_TRUE(until_samples(
      app,
      [at_stop](const std::vector<ConsoleSample>& now) {
        return now.size() > at_stop && all_gaps(now.back().values);
      },
      30));
  const std::size_t in_gap = console_samples(app.process().out()).size();
  servers.start_prometheus();
  ASSERT_TRUE(until_samples(
      app,
      [in_gap](const std::vector<ConsoleSample>& now) {
        return now.size() > in_gap && near_default_shares(now.back().values);
      },
      90))
      << app.process().out() << servers.log_text();
  app.process().pump(1.5);  // a CSV row after the values came back
  app.close_window();
  const ProcessResult result = app.finish(20);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(count_of(result.err, gone), 1u) << result.err;

  // The CSV log: a column per line and instance, the shares, the gap and the shares again.
  const std::vector<std::string> lines = read_lines(csv);
  ASSERT_FALSE(lines.empty());
  std::string header = "timestamp,app,event";
  for (const char* prefix : {"psi_cpu", "psi_mem", "psi_io"})
    for (int k = 0; k < 2; ++k)
      header += "," + std::string(prefix) + "_some_exact@" + servers.instance(k);
  EXPECT_EQ(lines.front(), header);
  EXPECT_EQ(event_of(lines.back()), "shutdown");
  int phase = 0;  // 0: before the shares, 1: shares, 2: the gap, 3: the shares again
  for (const std::vector<double>& row : csv_rows(csv)) {
    if ((phase == 0 || phase == 2) && near_default_shares(row)) ++phase;
    if (phase == 1 && all_gaps(row)) ++phase;
  }
  EXPECT_EQ(phase, 3) << read_file(csv);
  std::filesystem::remove_all(dir);
}

}  // namespace
