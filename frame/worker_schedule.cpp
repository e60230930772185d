// SPDX-License-Identifier: MIT
// The worker's schedule: samples every interval, the settle point of the screenshot, and the
// deadline and poll timeouts of its interruptible wait.
#include "frame/worker_schedule.h"

#include <climits>
#include <cmath>

namespace {

constexpr long nanoseconds_per_second = 1000000000L;
constexpr double shortest_interval = 0.001;
// 2^63 as a double: the first whole-second count that no longer fits a signed 64-bit count.
constexpr double int64_limit = 9223372036854775808.0;

}  // namespace

// fmax ignores a NaN operand, so a NaN request also yields the 1 ms floor.
double sampling_interval(double requested) { return std::fmax(requested, shortest_interval); }

double elapsed_seconds(std::int64_t nanoseconds) {
  // The integer division drops the part below a millisecond before the conversion: 1234567890 ns
  // becomes 1234, then 1.234 s.
  return static_cast<double>(nanoseconds / 1000000) / 1000.0;
}

double advance_next_due(double next_due, double elapsed, double interval) {
  next_due += interval;
  // With an interval of 5 and a sample due at 10, one written at 12 keeps the grid and gives 15;
  // one written at 21 gives 26.
  if (elapsed >= next_due) next_due = elapsed + interval;
  return next_due;
}

double wait_seconds(const WorkerPlan& plan, double next_due, double elapsed) {
  if (plan.screenshot && plan.logging) return std::fmin(plan.settle, next_due) - elapsed;
  if (plan.screenshot) return plan.settle - elapsed;
  return next_due - elapsed;
}

WorkerPass plan_pass(const WorkerPlan& plan, double next_due, double elapsed) {
  WorkerPass pass;
  pass.next_due = next_due;
  // Returning here leaves next_due untouched and wait at 0, so a sample due at the same moment
  // stays due.
  if (plan.screenshot && elapsed >= plan.settle) {
    pass.screenshot = true;
    return pass;
  }
  if (plan.logging && elapsed >= next_due) {
    pass.sample = true;
    pass.next_due = advance_next_due(next_due, elapsed, plan.interval);
  }
  pass.wait = wait_seconds(plan, pass.next_due, elapsed);
  return pass;
}

Deadline deadline_after(std::int64_t now_seconds, long now_nanoseconds, double wait) {
  Deadline deadline;
  deadline.seconds = now_seconds;
  deadline.nanoseconds = now_nanoseconds;
  // The negated test also catches NaN; the deadline is then the current time.
  if (!(wait > 0)) return deadline;
  double whole = std::floor(wait);
  // The finite and range tests must come before the cast, because converting an out-of-range
  // double to an integer is undefined. Comparing against the room left avoids overflowing the sum,
  // and the extra 1 is kept for the nanosecond carry below.
  if (!std::isfinite(wait) || whole >= int64_limit ||
      static_cast<std::int64_t>(whole) > INT64_MAX - now_seconds - 1) {
    deadline.forever = true;
    return deadline;
  }
  deadline.seconds += static_cast<std::int64_t>(whole);
  deadline.nanoseconds += static_cast<long>((wait - whole) * 1e9);
  // Both parts are under a second, so one carry is enough: 10 s 800000000 ns plus 1.5 s gives 11 s
  // 1300000000 ns, then 12 s 300000000 ns.
  if (deadline.nanoseconds > nanoseconds_per_second - 1) {
    deadline.nanoseconds -= nanoseconds_per_second;
    deadline.seconds += 1;
  }
  return deadline;
}

double seconds_until(const Deadline& deadline, std::int64_t now_seconds, long now_nanoseconds) {
  return static_cast<double>(deadline.seconds - now_seconds) +
         static_cast<double>(deadline.nanoseconds - now_nanoseconds) / 1e9;
}

int poll_timeout_ms(double remaining) {
  // Up to this bound the product plus 1 is at most 2147483001, which still fits an int.
  if (remaining > 2147483.0) return INT_MAX;
  // The added 1 rounds a positive remainder up, so that a poll does not end just short of the
  // deadline: 0.0004 s gives 1 ms, not 0.
  return static_cast<int>(remaining * 1000.0) + 1;
}
