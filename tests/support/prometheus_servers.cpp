// SPDX-License-Identifier: MIT
// The real Prometheus server and its two exporters, started on free loopback ports, and the
// thread that moves the exporters' fixture totals on.
#include "tests/support/prometheus_servers.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pressure/series.h"
#include "pressure/sources/curl_transport.h"
#include "pressure/sources/prometheus_answer.h"
#include "pressure/sources/prometheus_query.h"
#include "tests/support/psi_namespace.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Runs the real servers over fixture counters that move at known rates. Constructing Servers only
// picks a directory and ports; start_exporters() starts a thread writing each exporter's pressure
// files, then the exporter, and start_prometheus() writes the configuration and launches the
// server that scrapes both. scraped() and serving_shares() poll that server with a query until its
// condition holds. The tests' expected rates and the written counters come from the same table,
// exporter_shares.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // With port 0 the kernel picks a free one, which getsockname reads back.
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool on_path(const std::string& program) {
  return run_process({{"sh", "-c", "command -v " + program}, {}, {}, 10}).exit_code == 0;
}

// A server of the test's, its output in a log file beside its data.
std::unique_ptr<ChildProcess> launch(const std::string& command, const std::string& log) {
  // exec puts the server in the shell's place, so the pid is the server's own and signals reach it
  // directly. Appending lets all the servers share one log.
  return std::make_unique<ChildProcess>(
      ProcessSpec{{"sh", "-c", "exec " + command + " >>" + log + " 2>&1"}, {}, {}, 120});
}

// Polls the server with `query` until its answer has a value; false after a minute.
bool until_answered(const std::string& url, const std::string& query) {
  HttpTransport transport;
  std::string error;
  if (!open_curl_transport(transport, error)) return false;
  const auto until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < until) {
    // A PromQL comparison drops the samples that fail it, so a condition not yet met comes back
    // without a value and is asked again, as after any other failure.
    const LineValue answer = instant_value(transport.get(instant_query_url(url, query), 2000), "");
    if (answer.failure.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

}  // namespace

// One exporter's /proc: pressure files whose total= counters a thread moves on every 10 ms
// by the shares, in microseconds of the time passed.
class MovingTotals {
 public:
  MovingTotals(const std::string& procfs, const double (&line_shares)[4])
      : procfs_(procfs), start_(Clock::now()) {
    fs::create_directories(procfs_ + "/pressure");
    for (int k = 0; k < 4; ++k) shares_[k] = line_shares[k];
    // Written once before the thread starts, so the files exist when the constructor returns.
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
    // The thread sees the flag after at most one more write and sleep, so the join is short.
    stop_ = true;
    thread_.join();
  }

 private:
  // Microseconds stalled at `share` percent since the start, from a base the counter had.
  long long total(double share, double seconds) const {
    // Worked out from the time since the start, not added up, so late wake-ups cause no drift: a
    // share of 20 after 5 s gives 1000000000 + 1000000.
    return 1000000000LL + std::llround(share / 100 * seconds * 1e6);
  }

  void write(const char* resource, double some, double full, double seconds) const {
    const std::string path = procfs_ + "/pressure/" + resource;
    {
      // The inner block closes the file, and so flushes it, before the rename.
      std::ofstream file(path + ".tmp");
      file << "some avg10=0.00 avg60=0.00 avg300=0.00 total=" << total(some, seconds) << "\n"
           << "full avg10=0.00 avg60=0.00 avg300=0.00 total=" << total(full, seconds) << "\n";
    }
    // The rename replaces the file in one step, so an exporter reads either the old totals or the
    // new, never half a file.
    fs::rename(path + ".tmp", path);
  }

  void write_all() const {
    // One reading of the clock serves all three files, so their totals belong to the same moment.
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

double exporter_share(int instance, const std::string& resource, const std::string& line) {
  // Must follow the same rules as write_all(): memory's some line on exporter 1 is 12 + 10 = 22,
  // and cpu's full line stands still at 0. A resource other than cpu and memory is taken as io.
  const double(&shares)[4] = exporter_shares[instance];
  if (resource == "cpu") return line == "some" ? shares[0] : 0;
  if (resource == "memory") return line == "some" ? shares[1] + 10 : shares[1];
  return line == "some" ? shares[2] : shares[3];
}

bool prometheus_servers_installed() {
  return on_path("prometheus") && on_path("prometheus-node-exporter");
}

Servers::Servers()
    : dir(make_temp_dir("prometheus", memory_temp_base())),
      exporter_ports{free_port(), free_port()},
      prometheus_port(free_port()) {}

Servers::~Servers() {
  // The order matters: first the server that scrapes, then the exporters, then the threads that
  // write their files, and the directory last, so that nothing still writes into it while it is
  // removed.
  prometheus.reset();
  for (auto& exporter : exporters) exporter.reset();
  for (auto& moving : totals) moving.reset();
  fs::remove_all(dir);
}

std::string Servers::log_text() const {
  std::ifstream file(log());
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void Servers::start_exporters() {
  for (int k = 0; k < 2; ++k) {
    const std::string procfs = dir + "/proc" + std::to_string(k);
    // Comes before the launch, so the exporter finds its pressure files from the start.
    totals[k] = std::make_unique<MovingTotals>(procfs, exporter_shares[k]);
    exporters[k] = launch("prometheus-node-exporter --web.listen-address=" + instance(k) +
                              " --path.procfs=" + procfs +
                              " --collector.disable-defaults --collector.pressure",
                          log());
  }
}

void Servers::start_prometheus() {
  // The temporary stream is closed at the end of this statement, so the configuration is complete
  // before the server reads it.
  std::ofstream(dir + "/prometheus.yml")
      << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n"
      << "  - job_name: first\n    static_configs:\n      - targets: ['" << instance(0) << "']\n"
      << "  - job_name: second\n    static_configs:\n      - targets: ['" << instance(1) << "']\n";
  prometheus =
      launch("prometheus --config.file=" + dir + "/prometheus.yml --storage.tsdb.path=" + dir +
                 "/tsdb --web.listen-address=127.0.0.1:" + std::to_string(prometheus_port),
             log());
}

void Servers::stop_prometheus() {
  // SIGTERM lets the server shut down in order; after 30 s wait() kills it. Its data directory and
  // port are kept, so start_prometheus() can bring it back with its history. It must have been
  // started before.
  prometheus->send_signal(SIGTERM);
  prometheus->wait(30);
  prometheus.reset();
}

bool Servers::scraped(int scrapes) const {
  // min looks at the exporter with the fewest scrapes, so both must reach the count; the second
  // half also asks that both are up now.
  return until_answered(url(),
                        "min(count_over_time(node_pressure_cpu_waiting_seconds_total[1m])) >= " +
                            std::to_string(scrapes) + " and count(up == 1) == 2");
}

bool Servers::serving_shares() const {
  const SeriesSpec cpu{resource_named("cpu"), PsiLineKind::some, SeriesMeasure::exact};
  std::string query;
  // With the shares 20 and 65 this asks that the first rate is within 1 of 20 and the second
  // within 1 of 65. The empty on() joins the two conditions without comparing labels, which would
  // otherwise have to be equal on both sides.
  for (int k = 0; k < 2; ++k)
    query += std::string(k ? " and on() " : "") + "abs(" + series_query(cpu, instance(k), 1) +
             " - " + std::to_string(exporter_shares[k][0]) + ") < 1";
  return until_answered(url(), query);
}
