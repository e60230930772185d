// SPDX-License-Identifier: MIT
// Debian's prometheus and two prometheus-node-exporters on loopback, for the tests that read
// pressure from the real thing: each exporter reads fixture pressure files whose total=
// counters grow at known shares of the time, and the server scrapes both every second.
#pragma once

#include <memory>
#include <string>

#include "tests/support/process.h"

class MovingTotals;

// The shares of time each exporter's totals grow by: cpu some, memory full, io some, io full;
// memory's some line grows by its full line's share and 10 points more.
constexpr double exporter_shares[2][4] = {{20, 5, 40, 30}, {65, 12, 8, 3}};

// The share a series' counter grows by on exporter `instance` (0 or 1), by its resource's name
// and line ("some" or "full").
double exporter_share(int instance, const std::string& resource, const std::string& line);

// Whether Debian's prometheus and prometheus-node-exporter are installed.
bool prometheus_servers_installed();

struct Servers {
  std::string dir;
  int exporter_ports[2] = {};
  int prometheus_port = 0;
  std::unique_ptr<MovingTotals> totals[2];
  std::unique_ptr<ChildProcess> exporters[2];
  std::unique_ptr<ChildProcess> prometheus;

  Servers();
  Servers(const Servers&) = delete;
  Servers& operator=(const Servers&) = delete;
  ~Servers();

  std::string instance(int k) const { return "127.0.0.1:" + std::to_string(exporter_ports[k]); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(prometheus_port); }
  std::string log() const { return dir + "/servers.log"; }
  std::string log_text() const;

  void start_exporters();
  void start_prometheus();
  void stop_prometheus();
  // Until the server has scraped each exporter `scrapes` times in the last minute.
  bool scraped(int scrapes) const;
  // Until the server's rate of each exporter's cpu counter over four scrapes gives its share
  // within a point: after a restart of the server, once its scrapes span the window again.
  bool serving_shares() const;
};
