// SPDX-License-Identifier: MIT
// The worker's schedule driven by a simulated clock: sample times, the late worker, the
// screenshot settle point, the waits, deadlines and poll timeouts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "frame/worker_schedule.h"

namespace {

// Checks the worker's timing rules without threads or real waiting. Some tests call the schedule
// functions directly with tables of numbers; others let simulate() run whole plans, feeding each
// pass's next due time into the following one and moving a millisecond clock by the poll timeout.
// The resulting Timeline holds the sample times and the screenshot time in seconds, which
// expect_times() and the tests compare with a small tolerance.
struct Timeline {
  std::vector<double> samples;
  // Stays negative when the run ends without a screenshot.
  double screenshot_at = -1;
};

// Runs the worker loop on a millisecond clock. Each wait wakes after the poll timeout the
// worker would use; `stall` delays the wake after the given pass by extra milliseconds.
Timeline simulate(const WorkerPlan& plan, long end_ms, int stall_pass = -1, long stall_ms = 0) {
  Timeline run;
  long clock_ms = 0;
  double next_due = 0;
  // The first sample belongs to the start, before any pass, so the loop only has to find the later
  // ones. Without logging the due time stays 0 and the plan has to ignore it.
  if (plan.logging) {
    run.samples.push_back(0.0);
    next_due = plan.interval;
  }
  for (int pass_number = 0; clock_ms <= end_ms; ++pass_number) {
    double elapsed = elapsed_seconds(clock_ms * 1000000LL);
    WorkerPass pass = plan_pass(plan, next_due, elapsed);
    // The screenshot ends the run before the sample is looked at, so a row due in the same pass is
    // dropped.
    if (pass.screenshot) {
      run.screenshot_at = elapsed;
      break;
    }
    if (pass.sample) run.samples.push_back(elapsed);
    next_due = pass.next_due;
    EXPECT_GT(pass.wait, 0) << "the worker would spin at " << elapsed;
    // The timeout runs slightly long: a wait of 0.5 s becomes 501 ms. The error does not add up,
    // because the next wait is measured to the due time, not from the late wake.
    if (pass.wait > 0) clock_ms += poll_timeout_ms(pass.wait);
    if (pass_number == stall_pass) clock_ms += stall_ms;
  }
  return run;
}

// The tolerance of 5 ms absorbs those late wakes. The size is asserted first so that the loop
// cannot index past the actual samples.
void expect_times(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 0.005) << "sample " << i;
}

TEST(WorkerSchedule, LoggingSamplesAtEveryInterval) {
  // The values are screenshot, logging, interval and settle point, the last two in seconds;
  // without a screenshot the settle point has no effect.
  WorkerPlan plan{false, true, 1.0, 2.0};
  Timeline run = simulate(plan, 5500);
  expect_times(run.samples, {0, 1, 2, 3, 4, 5});
  EXPECT_LT(run.screenshot_at, 0);
}

TEST(WorkerSchedule, LateWorkerWritesOneRowAndReanchors) {
  WorkerPlan plan{false, true, 1.0, 2.0};
  // After the sample at 1.0 the worker stalls so that it wakes at 4.5 instead of 2.0.
  Timeline run = simulate(plan, 7000, 1, 2500);
  // The rows missed at 2, 3 and 4 are not made up. The wake at about 4.5 writes one, and the next
  // is due a full interval after it.
  expect_times(run.samples, {0, 1, 4.5, 5.5, 6.5});
}

TEST(WorkerSchedule, ScreenshotWinsOverSampleDueAtSettlePoint) {
  WorkerPlan plan{true, true, 0.5, 2.0};
  Timeline run = simulate(plan, 10000);
  expect_times(run.samples, {0, 0.5, 1.0, 1.5});
  EXPECT_NEAR(run.screenshot_at, 2.0, 0.005);
  // The tolerance above would also accept 1.996; the screenshot must not come before the settle
  // point.
  EXPECT_GE(run.screenshot_at, 2.0);
}

TEST(WorkerSchedule, DefaultIntervalGivesOneSampleBeforeScreenshot) {
  WorkerPlan plan{true, true, 5.0, 2.0};
  Timeline run = simulate(plan, 10000);
  expect_times(run.samples, {0});
  EXPECT_NEAR(run.screenshot_at, 2.0, 0.005);
}

TEST(WorkerSchedule, ScreenshotAloneWaitsForSettlePoint) {
  WorkerPlan plan{true, false, 5.0, 2.0};
  Timeline run = simulate(plan, 10000);
  EXPECT_TRUE(run.samples.empty());
  EXPECT_NEAR(run.screenshot_at, 2.0, 0.005);
}

TEST(WorkerSchedule, ElapsedIsTruncatedToWholeMilliseconds) {
  // Rounding would give 2.0 here and let the settle point be reached a nanosecond early.
  EXPECT_DOUBLE_EQ(elapsed_seconds(1999999999LL), 1.999);
  EXPECT_DOUBLE_EQ(elapsed_seconds(2000000000LL), 2.0);
  EXPECT_DOUBLE_EQ(elapsed_seconds(999999LL), 0.0);
}

// The due time moves on by one interval if that is still ahead, which keeps the original rhythm;
// otherwise it becomes the elapsed time plus one interval.
TEST(WorkerSchedule, AdvanceNextDue) {
  struct Case {
    double next_due, elapsed, interval, expected;
  } cases[] = {
      {1.0, 1.0, 1.0, 2.0},    // on time
      {1.0, 1.9, 1.0, 2.0},    // late but before the next one
      {1.0, 2.0, 1.0, 3.0},    // late onto the next one: re-anchored
      {1.0, 4.5, 1.0, 5.5},    // stalled 3.5 intervals
      {0.5, 0.5, 0.5, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(advance_next_due(c.next_due, c.elapsed, c.interval), c.expected)
        << c.next_due << " at " << c.elapsed;
}

// The wait runs to the nearer of the events the plan has: at 0.1 a sample due at 5.0 is 4.9 away
// but the settle point 1.9. Without logging a due time of 0.0 must not count, or the wait would be
// negative.
TEST(WorkerSchedule, WaitForEachPlan) {
  struct Case {
    bool screenshot, logging;
    double next_due, elapsed, expected;
  } cases[] = {
      {true, true, 0.5, 0.1, 0.4},   // the next sample comes first
      {true, true, 5.0, 0.1, 1.9},   // the settle point comes first
      {true, true, 2.0, 1.5, 0.5},   // both at once
      {true, false, 0.0, 0.25, 1.75},
      {false, true, 3.0, 2.5, 0.5},
  };
  for (const Case& c : cases) {
    WorkerPlan plan{c.screenshot, c.logging, 1.0, 2.0};
    EXPECT_DOUBLE_EQ(wait_seconds(plan, c.next_due, c.elapsed), c.expected)
        << c.screenshot << c.logging << " next " << c.next_due << " at " << c.elapsed;
  }
}

TEST(WorkerSchedule, DeadlineCarriesNanosecondsIntoSeconds) {
  struct Case {
    std::int64_t now_s;
    long now_ns;
    double wait;
    std::int64_t seconds;
    long nanoseconds;
  } cases[] = {
      {10, 0, 1.5, 11, 500000000},
      {10, 600000000, 0.5, 11, 100000000},
      {10, 999999999, 0.000000001, 11, 0},
      {10, 400000000, 2.25, 12, 650000000},
      {7, 0, 3.0, 10, 0},
  };
  for (const Case& c : cases) {
    Deadline d = deadline_after(c.now_s, c.now_ns, c.wait);
    EXPECT_FALSE(d.forever);
    EXPECT_EQ(d.seconds, c.seconds) << c.wait;
    // A fraction of a second held in a double is not exact, so a few nanoseconds may differ, but
    // the upper limit below is strict.
    EXPECT_NEAR(static_cast<double>(d.nanoseconds), static_cast<double>(c.nanoseconds), 2)
        << c.wait;
    EXPECT_LE(d.nanoseconds, 999999999);
  }
}

TEST(WorkerSchedule, WaitsThatDoNotFitLastForever) {
  // Each of these exceeds the largest 64-bit second count, about 9.22e18, and could not be
  // converted to an integer.
  for (double wait : {std::numeric_limits<double>::infinity(), 1e300, 9.3e18})
    EXPECT_TRUE(deadline_after(100, 0, wait).forever) << wait;
  // Here the wait itself fits, but adding it to the current time would overflow.
  EXPECT_TRUE(deadline_after(INT64_MAX - 10, 0, 20.0).forever);
  EXPECT_FALSE(deadline_after(100, 0, 1e18).forever);
}

TEST(WorkerSchedule, HugeIntervalsNeverSpin) {
  for (double interval : {std::numeric_limits<double>::infinity(), 1e300}) {
    WorkerPlan logging{false, true, interval, 2.0};
    WorkerPass pass = plan_pass(logging, interval, 0.001);
    EXPECT_FALSE(pass.sample);
    EXPECT_GT(pass.wait, 0);
    EXPECT_TRUE(deadline_after(5, 0, pass.wait).forever);

    WorkerPlan both{true, true, interval, 2.0};
    // The settle point still bounds the wait, so an endless interval does not hold up the
    // screenshot.
    Timeline run = simulate(both, 10000);
    expect_times(run.samples, {0});
    EXPECT_NEAR(run.screenshot_at, 2.0, 0.005);
  }
}

TEST(WorkerSchedule, IntervalsBelowAMillisecondSampleAtMostOncePerMillisecond) {
  for (double requested : {1e-300, 1e-9, 0.0004}) {
    SCOPED_TRACE(requested);
    WorkerPlan plan{false, true, sampling_interval(requested), 2.0};
    EXPECT_EQ(plan.interval, 0.001);
    Timeline run = simulate(plan, 1000);
    // One sample at most for each clock value from 0 to 1000 ms.
    EXPECT_LE(run.samples.size(), 1001u);
  }
  EXPECT_EQ(sampling_interval(0.5), 0.5);
  EXPECT_EQ(sampling_interval(0.001), 0.001);
}

TEST(WorkerSchedule, SecondsUntilDeadline) {
  Deadline d = deadline_after(10, 500000000, 1.0);
  EXPECT_DOUBLE_EQ(seconds_until(d, 10, 500000000), 1.0);
  EXPECT_DOUBLE_EQ(seconds_until(d, 11, 0), 0.5);
  // A deadline 0.1 s in the past gives a negative result instead of being held at 0.
  EXPECT_LT(seconds_until(d, 11, 600000000), 0);
}

// Whole milliseconds are kept and one is added, so 1.9999 s gives 1999 + 1 and even a tiny
// remainder sleeps for 1 ms. Anything above 2147483 s is capped at INT_MAX, since it might not fit
// poll's int argument.
TEST(WorkerSchedule, PollTimeouts) {
  struct Case {
    double remaining;
    int expected;
  } cases[] = {
      {0.0004, 1},          {0.5, 501},        {1.9999, 2000},
      {2147483.0, 2147483001}, {2147483.0001, INT_MAX}, {1e300, INT_MAX},
      {std::numeric_limits<double>::infinity(), INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(poll_timeout_ms(c.remaining), c.expected) << c.remaining;
}

}  // namespace
