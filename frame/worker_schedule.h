// SPDX-License-Identifier: MIT
// The background worker's schedule arithmetic, apart from clocks and threads: what one pass of
// the worker loop does at a given elapsed time, and how long it then waits.
#pragma once

#include <cstdint>

struct WorkerPlan {
  bool screenshot = false;
  bool logging = false;
  double interval = 5.0;
  double settle = 2.0;
};

// The interval the worker samples at: the requested one, but never below 1 ms, so that an
// interval under the clock's resolution cannot make every wait 0 and the rows a burst.
double sampling_interval(double requested);

// Whole milliseconds of a monotonic difference in nanoseconds, as seconds.
double elapsed_seconds(std::int64_t nanoseconds);

// next_due after a sample written at `elapsed`: one interval on, or re-anchored one interval
// after a late sample, never a burst of catch-up rows.
double advance_next_due(double next_due, double elapsed, double interval);

// Seconds to wait from `elapsed` until the next thing falls due.
double wait_seconds(const WorkerPlan& plan, double next_due, double elapsed);

// One pass of the worker loop at `elapsed`. A screenshot that is due wins over a sample due
// at the same moment; nothing else of the pass matters then.
struct WorkerPass {
  bool screenshot = false;
  bool sample = false;
  double next_due = 0;  // the schedule after this pass
  double wait = 0;      // seconds to wait afterwards; no wait unless > 0
};

WorkerPass plan_pass(const WorkerPlan& plan, double next_due, double elapsed);

struct Deadline {
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  bool forever = false;  // the wait does not fit: wait in longest polls, never spin
};

Deadline deadline_after(std::int64_t now_seconds, long now_nanoseconds, double wait);

// Seconds from now until the deadline; negative once it has passed.
double seconds_until(const Deadline& deadline, std::int64_t now_seconds, long now_nanoseconds);

// Poll timeout in milliseconds for the remaining seconds.
int poll_timeout_ms(double remaining);
