// SPDX-License-Identifier: MIT
// What the Prometheus source asks of HTTP: one GET at a time on its worker thread, answered
// within a time limit, and a stop that any thread can send. libcurl serves it in the program;
// tests hand in their own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// A reply is read up to this size and refused beyond it.
constexpr std::size_t max_reply_bytes = std::size_t{8} << 20;

struct HttpReply {
  long status = 0;  // the HTTP status; 0 when no reply came
  std::string body;
  std::string failure;     // why no whole reply came; "" when one did
  bool timed_out = false;  // the failure is the time limit's
};

struct HttpTransport {
  // The worker thread's: one GET of `url`, given up after timeout_ms.
  std::function<HttpReply(const std::string& url, int timeout_ms)> get;
  // Any thread's: the GET under way and every later one end at once with the failure "stopped".
  std::function<void()> interrupt;
};
