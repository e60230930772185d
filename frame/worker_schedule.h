// The background worker's schedule arithmetic, apart from clocks and threads.
#pragma once

#include <cstdint>

struct WorkerPlan {
  bool screenshot = false;
  bool logging = false;
  double interval = 5.0;
  double settle = 2.0;
};

// next_due after a sample written at `elapsed`: one interval on, or re-anchored one interval
// after a late sample, never a burst of catch-up rows.
double advance_next_due(double next_due, double elapsed, double interval);

// Seconds to wait from `elapsed` until the next thing falls due.
double wait_seconds(const WorkerPlan& plan, double next_due, double elapsed);

struct Deadline {
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  bool forever = false;  // the interval does not fit: wait in longest polls, never spin
};

Deadline deadline_after(std::int64_t now_seconds, long now_nanoseconds, double wait);

// Poll timeout in milliseconds for the remaining seconds.
int poll_timeout_ms(double remaining);
