// SPDX-License-Identifier: MIT
// A Prometheus server in the test's hands, as a transport the source asks over: the
// configuration scrapes every second; a range query gets the value k at its k-th step; the n-th
// instant query of the run gets n. Its gate holds requests; unreachable, it refuses them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "pressure/sources/http_transport.h"

struct FakeServer {
  std::mutex mutex;
  std::condition_variable changed;
  bool gate_open = true;
  bool reachable = true;
  bool interrupted = false;
  int instant_queries = 0;
  std::vector<std::string> urls;

  // A new session, as each start of the source opens one: an interrupt ends only its own.
  HttpTransport transport();
  void set_gate(bool open);
  void set_reachable(bool reachable);
  HttpReply serve(const std::string& url);
  std::size_t requests();
};

// The number after "&name=" in a URL; NaN without one.
double query_number(const std::string& url, const char* name);
