// SPDX-License-Identifier: MIT
// The Prometheus server in the test's hands: its replies, and the gate that holds them.
#include "tests/support/fake_prometheus.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Answers a source's requests from memory, with no network behind it. transport() hands out a
// function that runs serve() on the caller's thread and another that interrupts it. A request is
// logged first, then waits on the condition variable until the gate is open or the session
// interrupted, and only then gets a reply chosen by its URL. One mutex guards the flags, the log
// and the counter.
HttpReply range_reply(const std::string& url) {
  const double start = query_number(url, "start");
  const double end = query_number(url, "end");
  const double step = query_number(url, "step");
  std::string points;
  // The 1e-6 keeps the last point when fractional steps add up to just past the end; 0 to 10 by 5
  // gives the values 0, 1 and 2. A missing parameter is NaN, which fails the comparison and leaves
  // the list empty.
  for (int k = 0; start + k * step <= end + 1e-6; ++k)
    points += (k ? "," : "") +
              ("[" + std::to_string(start + k * step) + ",\"" + std::to_string(k % 100) + "\"]");
  return HttpReply{200,
                   R"({"status":"success","data":{"resultType":"matrix","result":[{"values":[)" +
                       points + "]}]}}",
                   "", false};
}

}  // namespace

double query_number(const std::string& url, const char* name) {
  const std::size_t at = url.find(std::string("&") + name + "=");
  if (at == std::string::npos) return std::nan("");
  // The 2 skips the & and the =; strtod stops by itself at the next &.
  return std::strtod(url.c_str() + at + std::strlen(name) + 2, nullptr);
}

HttpTransport FakeServer::transport() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Without this, an interrupt of the session before would stop each request of the new one.
    interrupted = false;
  }
  return HttpTransport{[this](const std::string& url, int) { return serve(url); },
                       [this] {
                         std::lock_guard<std::mutex> lock(mutex);
                         interrupted = true;
                         changed.notify_all();
                       }};
}

void FakeServer::set_gate(bool open) {
  std::lock_guard<std::mutex> lock(mutex);
  gate_open = open;
  changed.notify_all();
}

void FakeServer::set_reachable(bool value) {
  std::lock_guard<std::mutex> lock(mutex);
  reachable = value;
}

std::size_t FakeServer::requests() {
  std::lock_guard<std::mutex> lock(mutex);
  return urls.size();
}

HttpReply FakeServer::serve(const std::string& url) {
  std::unique_lock<std::mutex> lock(mutex);
  urls.push_back(url);
  // The wait releases the mutex, so set_gate() and the interrupt can get in. An interrupt wins
  // over an open gate, as it is tested first.
  changed.wait(lock, [&] { return gate_open || interrupted; });
  if (interrupted) return HttpReply{0, "", "stopped", false};
  if (!reachable) return HttpReply{0, "", "cannot connect to the server", false};
  if (url.find("/status/config") != std::string::npos)
    return HttpReply{200,
                     R"({"status":"success","data":{"yaml":"global:\n  scrape_interval: 1s\n"}})",
                     "", false};
  if (url.find("/query_range") != std::string::npos) return range_reply(url);
  return HttpReply{200,
                   R"({"status":"success","data":{"resultType":"vector","result":[{"value":[1,")" +
                       std::to_string(++instant_queries) + R"("]}]}})",
                   "", false};
}
