// SPDX-License-Identifier: MIT
// A source of the live watch's samples other than this machine's pressure files (a server, a
// recorded log): the watch's start, tick and stop, the selftest and the "full avg10:" line ask
// it instead of reading the files. The history, the views, the reports and the CSV log after
// append_sample do not know which fed them.
#pragma once

#include <functional>
#include <string>

struct PressureContext;
struct PressureState;

// Every member is set, or none: then the watch reads the files.
struct SampleFeed {
  // At the watch's start, on a cleared history: starts the source. False when it cannot, having
  // said why on standard error and the status line; the watch stays off.
  std::function<bool(PressureContext&)> start;
  // At each tick of the running watch: appends what the source has for it (append_sample).
  std::function<void(PressureContext&)> tick;
  // Whenever the watch ends (Stop, the example data, a new start) and at no other time.
  std::function<void(PressureContext&)> stop;
  // What Stop prints after the history, in place of the files' avg60/avg300.
  std::function<std::string(const PressureState&)> final_report;
  // What "Run selftest" prints, ending with "SELFTEST OK".
  std::function<std::string()> selftest;
  // The "full avg10:" line, which only the files give.
  std::string full_line;
};

inline bool has_feed(const SampleFeed& feed) { return static_cast<bool>(feed.tick); }
