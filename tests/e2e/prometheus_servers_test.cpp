// SPDX-License-Identifier: MIT
// The Prometheus source against the real servers, on loopback: two node_exporters read
// fixture pressure files whose totals grow at known shares of the time, a Prometheus server
// scrapes them every second, and the source must give those shares, for both instances, in
// its backfill and at every tick; with the server stopped it gives gaps and says so once, and
// once the server is back it gives the shares again by itself.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "pressure/resources.h"
#include "pressure/sources/curl_transport.h"
#include "pressure/sources/prometheus_answer.h"
#include "pressure/sources/prometheus_query.h"
#include "pressure/sources/prometheus_source.h"
#include "tests/support/process.h"
#include "tests/support/psi_namespace.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The series watched, and the share of time each instance's totals grow by, in the same order.
const char* const watched_series =
    "cpu some exact; memory full exact; io some exact; io full exact";
const double shares[2][4] = {{20, 5, 40, 30}, {65, 12, 8, 3}};

double expected_share(const PrometheusSettings& settings, int line) {
  const PrometheusLine which = prometheus_line(settings, line);
  return shares[which.instance][which.series];
}

int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool on_path(const std::string& program) {
  return run_process({{"sh", "-c", "command -v " + program}, {}, {}, 10}).exit_code == 0;
}

// One exporter's /proc: pressure files whose total= counters a thread moves on every 10 ms
// by the shares, in microseconds of the time passed.
class MovingTotals {
 public:
  MovingTotals(const std::string& procfs, const double (&line_shares)[4])
      : procfs_(procfs), start_(Clock::now()) {
    fs::create_directories(procfs_ + "/pressure");
    for (int k = 0; k < 4; ++k) shares_[k] = line_shares[k];
    write_all();
    thread_ = std::thread([this] {
      while (!stop_) {
        write_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  MovingTotals(const MovingTotals&) = delete;
  MovingTotals& operator=(const MovingTotals&) = delete;
  ~MovingTotals() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Microseconds stalled at `share` percent since the start, from a base the counter had.
  long long total(double share, double seconds) const {
    return 1000000000LL + std::llround(share / 100 * seconds * 1e6);
  }

  void write(const char* resource, double some, double full, double seconds) const {
    const std::string path = procfs_ + "/pressure/" + resource;
    {
      std::ofstream file(path + ".tmp");
      file << "some avg10=0.00 avg60=0.00 avg300=0.00 total=" << total(some, seconds) << "\n"
           << "full avg10=0.00 avg60=0.00 avg300=0.00 total=" << total(full, seconds) << "\n";
    }
    fs::rename(path + ".tmp", path);
  }

  void write_all() const {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    write("cpu", shares_[0], 0, seconds);
    write("memory", shares_[1] + 10, shares_[1], seconds);
    write("io", shares_[2], shares_[3], seconds);
  }

  std::string procfs_;
  double shares_[4] = {};
  Clock::time_point start_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A server of the test's, its output in a log file beside its data.
std::unique_ptr<ChildProcess> launch(const std::string& command, const std::string& log) {
  return std::make_unique<ChildProcess>(
      ProcessSpec{{"sh", "-c", "exec " + command + " >>" + log + " 2>&1"}, {}, {}, 120});
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Servers {
  std::string dir = make_temp_dir("prometheus");
  int exporter_ports[2] = {free_port(), free_port()};
  int prometheus_port = free_port();
  std::unique_ptr<MovingTotals> totals[2];
  std::unique_ptr<ChildProcess> exporters[2];
  std::unique_ptr<ChildProcess> prometheus;

  std::string instance(int k) const { return "127.0.0.1:" + std::to_string(exporter_ports[k]); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(prometheus_port); }
  std::string log() const { return dir + "/servers.log"; }

  void start_exporters() {
    for (int k = 0; k < 2; ++k) {
      const std::string procfs = dir + "/proc" + std::to_string(k);
      totals[k] = std::make_unique<MovingTotals>(procfs, shares[k]);
      exporters[k] = launch("prometheus-node-exporter --web.listen-address=" + instance(k) +
                                " --path.procfs=" + procfs +
                                " --collector.disable-defaults --collector.pressure",
                            log());
    }
  }

  void start_prometheus() {
    std::ofstream(dir + "/prometheus.yml")
        << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n"
        << "  - job_name: first\n    static_configs:\n      - targets: ['" << instance(0) << "']\n"
        << "  - job_name: second\n    static_configs:\n      - targets: ['" << instance(1)
        << "']\n";
    prometheus =
        launch("prometheus --config.file=" + dir + "/prometheus.yml --storage.tsdb.path=" + dir +
                   "/tsdb --web.listen-address=127.0.0.1:" + std::to_string(prometheus_port),
               log());
  }

  void stop_prometheus() {
    prometheus->send_signal(SIGTERM);
    prometheus->wait(30);
    prometheus.reset();
  }

  ~Servers() {
    prometheus.reset();
    for (auto& exporter : exporters) exporter.reset();
    for (auto& moving : totals) moving.reset();
    fs::remove_all(dir);
  }
};

// Until the server has scraped each exporter `scrapes` times since its start.
bool scraped(const Servers& servers, int scrapes) {
  HttpTransport transport;
  std::string error;
  if (!open_curl_transport(transport, error)) return false;
  const std::string query =
      "min(count_over_time(node_pressure_cpu_waiting_seconds_total[1m])) >= " +
      std::to_string(scrapes) + " and count(up == 1) == 2";
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    const LineValue answer =
        instant_value(transport.get(instant_query_url(servers.url(), query), 2000), "");
    if (answer.failure.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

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

TEST(PrometheusServers, TheSharesOfTwoExportersThroughARealServerThatGoesAndComesBack) {
  if (!on_path("prometheus") || !on_path("prometheus-node-exporter"))
    GTEST_SKIP()
        << "needs Debian's prometheus and prometheus-node-exporter (./test.sh installs them)";
  Servers servers;
  servers.start_exporters();
  servers.start_prometheus();
  ASSERT_TRUE(scraped(servers, 6)) << file_text(servers.log());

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
  EXPECT_EQ(back.status, "") << file_text(servers.log());
  expect_shares(settings, back.values, "once the server is back");
}

}  // namespace
