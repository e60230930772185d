// SPDX-License-Identifier: MIT
// The conditions behind desktop notices on a simulated clock: a threshold held, dipping and
// clear; trigger bursts gathered and withdrawn; the values a rule reads; and the notices' text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

#include "pressure/notify_conditions.h"
#include "pressure/pressure_source.h"

namespace {

using Step = NoticeStep;

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. The text
// must hold at least one rule, as the first is returned.
NotifyRule rule_of(const char* text) {
  NotifyRules rules;
  std::string error;
  EXPECT_TRUE(parse_notify_rules(text, rules, error)) << error;
  return rules.rules[0];
}

// The two numbers in the text are the stall and the window in microseconds: 100000 2000000 means
// 100 ms within 2 s. With nothing parsed, at() throws instead of reading past the end.
TriggerRule trigger_of(const char* text) {
  std::vector<TriggerRule> triggers;
  std::string error;
  EXPECT_TRUE(parse_triggers(text, triggers, error)) << error;
  return triggers.at(0);
}

// One observation at time t, with the step it must return.
struct Tick {
  double t;
  double value;
  Step step;
};

// In the first case the value is above 5 from 0, so the notice is shown at 4, once held for 4 s.
// Updates follow 10 s after the last sending, at 14 and 24. The value drops at 26, the 5 at 28
// does not count as above, and at 30 it has been clear for 4 s, so the notice is withdrawn.
TEST(ThresholdCondition, ShownWhenHeldResentEveryTenSecondsAndWithdrawnWhenClearAsLong) {
  const double gap = no_value;
  struct Case {
    const char* name;
    std::vector<Tick> ticks;
  } cases[] = {
      {"held, resent while it lasts, withdrawn",
       {{0, 12, Step::none},
        {2, 12, Step::none},
        {4, 12, Step::show},
        {6, 12, Step::none},
        {12, 12, Step::none},
        {14, 12, Step::update},
        {16, 12, Step::none},
        {24, 9, Step::update},
        {26, 1, Step::none},
        {28, 5, Step::none},
        {30, 1, Step::withdraw},
        {32, 12, Step::none}}},
      {"a dip shorter than its seconds keeps the notice",
       {{0, 12, Step::none},
        {4, 12, Step::show},
        {6, 1, Step::none},
        {8, 12, Step::none},
        {10, 1, Step::none},
        {12, 1, Step::none},
        {14, 1, Step::withdraw}}},
      {"a run broken before it is held starts anew",
       {{0, 12, Step::none},
        {2, 1, Step::none},
        {4, 12, Step::none},
        {6, 12, Step::none},
        {8, 12, Step::show}}},
      {"no value counts as not above",
       {{0, 12, Step::none},
        {2, gap, Step::none},
        {4, 12, Step::none},
        {8, 12, Step::show},
        {10, gap, Step::none},
        {14, gap, Step::withdraw}}},
      {"at the threshold is not above",
       {{0, 5, Step::none}, {4, 5, Step::none}, {8, 5, Step::none}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh condition for each case, because observe_threshold keeps the run and the last
    // sending in it. Times must therefore rise within a case.
    ThresholdCondition condition;
    condition.rule = rule_of("memory full avg10 > 5 for 4");
    for (const Tick& tick : c.ticks)
      EXPECT_EQ(observe_threshold(condition, tick.value, tick.t), tick.step) << "t=" << tick.t;
  }
}

TEST(ThresholdCondition, ValuesComeFromTheRulesLineAndMeasure) {
  PsiReading reading;
  reading.some_avg60 = 7.5;
  reading.full_avg10 = 3.25;
  reading.full_total = 1000;
  reading.has_full = 1;
  ThresholdCondition average;
  average.rule = rule_of("io some avg60 > 5 for 1");
  EXPECT_EQ(threshold_value(average, reading, true, 10), 7.5);
  // The reading still holds 7.5, but a failed read must not pass off old numbers as current.
  EXPECT_TRUE(std::isnan(threshold_value(average, reading, false, 12))) << "not read";

  ThresholdCondition full;
  full.rule = rule_of("cpu full avg10 > 5 for 1");
  EXPECT_EQ(threshold_value(full, reading, true, 10), 3.25);
  // full_avg10 keeps its 3.25, so has_full alone must decide that there is no value.
  reading.has_full = 0;
  EXPECT_TRUE(std::isnan(threshold_value(full, reading, true, 12))) << "no full line";

  ThresholdCondition exact;
  exact.rule = rule_of("io full exact > 20 for 4");
  reading.has_full = 1;
  // An exact share is the growth of the total over the time since the previous reading, so the
  // first call can only store its total and time.
  EXPECT_TRUE(std::isnan(threshold_value(exact, reading, true, 10))) << "nothing to compare";
  reading.full_total = 1501000;  // 1.5 s stalled in 2 s
  // The total grew by 1500000 microseconds in 2 s, which is 75%.
  EXPECT_DOUBLE_EQ(threshold_value(exact, reading, true, 12), 75);
  // A failed read also discards the stored total. The reading at 16 therefore starts over, and the
  // one at 18 is measured from it: 200000 microseconds in 2 s is 10%.
  EXPECT_TRUE(std::isnan(threshold_value(exact, reading, false, 14)));
  reading.full_total = 2001000;
  EXPECT_TRUE(std::isnan(threshold_value(exact, reading, true, 16))) << "after a gap";
  reading.full_total = 2201000;
  EXPECT_DOUBLE_EQ(threshold_value(exact, reading, true, 18), 10);
}

struct BurstEvent {
  double t;
  const TriggerRule* burst;  // null: only time passes
  Step step;
  double deadline;  // bursts_deadline afterwards
};

// In the first case the bursts at 2, 4 and 8 are only gathered, since the notice went out at 0 and
// may be resent at 10 at the earliest. The burst at 10 causes that update and moves the deadline
// to 20, when ten quiet seconds have passed. In the second case time alone sends the update at 10,
// and the deadline becomes 19, ten seconds after the last burst at 9.
TEST(BurstCondition, BurstsAreGatheredResentAtMostEveryTenSecondsAndWithdrawnWhenQuietAsLong) {
  const TriggerRule some = trigger_of("cpu some 100000 2000000");
  // With this 8 s window the last case stays quiet for 16 s before the notice is withdrawn: the
  // burst at 2 keeps it until 18, where the 2 s window alone would end it at 12.
  const TriggerRule wide = trigger_of("cpu some 100000 8000000");
  // The deadline when no notice is up: there is nothing to wake for.
  const double never = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<BurstEvent> events;
  } cases[] = {
      {"gathered, resent, withdrawn",
       {{0, &some, Step::show, 10},
        {2, &some, Step::none, 10},
        {4, &some, Step::none, 10},
        {5, nullptr, Step::none, 10},
        {8, &some, Step::none, 10},
        {10, &some, Step::update, 20},
        {12, nullptr, Step::none, 20},
        {19.9, nullptr, Step::none, 20},
        {20, nullptr, Step::withdraw, never}}},
      {"a gathered burst goes out once its ten seconds are over",
       {{0, &some, Step::show, 10},
        {3, &some, Step::none, 10},
        {9, &some, Step::none, 10},
        {10, nullptr, Step::update, 19},
        {19, nullptr, Step::withdraw, never}}},
      {"a burst after ten quiet seconds is a new notice, withdrawn or not",
       {{0, &some, Step::show, 10},
        {20, &some, Step::show, 30},
        {30, nullptr, Step::withdraw, never},
        {40, &some, Step::show, 50}}},
      {"the widest window sets the quiet time and the resend time",
       {{0, &some, Step::show, 10},
        {2, &wide, Step::none, 10},
        {9, nullptr, Step::none, 10},
        {10, nullptr, Step::update, 18},
        {17, nullptr, Step::none, 18},
        {18, nullptr, Step::withdraw, never}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurstCondition condition;
    for (const BurstEvent& event : c.events) {
      // A burst and the mere passing of time enter through different functions, but both may send
      // an update, so both are held to the same expectations.
      const Step step = event.burst ? observe_burst(condition, *event.burst, event.t)
                                    : advance_bursts(condition, event.t);
      EXPECT_EQ(step, event.step) << "t=" << event.t;
      EXPECT_EQ(bursts_deadline(condition), event.deadline) << "t=" << event.t;
    }
  }
}

// The full trigger takes over the name from the some trigger, and a later some burst does not take
// it back. The count runs over both triggers.
TEST(BurstCondition, AFullBurstNamesTheNoticeFromThenOn) {
  const TriggerRule some = trigger_of("memory some 100000 2000000");
  const TriggerRule full = trigger_of("memory full 50000 2000000");
  BurstCondition condition;
  observe_burst(condition, some, 0);
  EXPECT_EQ(trigger_label(condition.named), "memory some 100000/2000000");
  observe_burst(condition, full, 1);
  observe_burst(condition, some, 2);
  EXPECT_EQ(trigger_label(condition.named), "memory full 50000/2000000");
  EXPECT_EQ(condition.bursts, 3);
}

class NoticeText : public ::testing::Test {
 protected:
  // The notices print local clock times, so the zone is fixed to make the expected texts hold on
  // any machine. tzset makes the C library take up the new TZ.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  // Monotonic 0 is 2023-11-14 22:13:20 UTC.
  const double wall_offset = 1700000000;
};

TEST_F(NoticeText, ThresholdNoticesNameTheValueHowLongThePlaceAndTheTime) {
  struct Case {
    const char* rule;
    double value;
    double now;
    const char* summary;
    const char* body;
    bool critical;
  } cases[] = {
      {"memory full avg10 > 5 for 10", 12.44, 10.02, "memory pressure: full 12.4% for 10 s",
       "memory full avg10 above 5% since 22:13:20\nmachine box", true},
      {"io some exact > 20.5 for 4", 99.96, 26.4, "io pressure: some 100.0% for 26 s",
       "io some exact above 20.5% since 22:13:20\nmachine box", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    ThresholdCondition condition;
    condition.rule = rule_of(c.rule);
    // Starts the run at 0, which is the time the body gives after "since". The second observation
    // comes after the rule's seconds have passed and so shows the notice at once.
    observe_threshold(condition, c.value, 0);
    ASSERT_EQ(observe_threshold(condition, c.value, c.now), Step::show);
    // The summary rounds: 12.44 becomes 12.4%, 99.96 becomes 100.0%, and 26.4 s becomes 26 s. A
    // full rule makes the notice critical, a some rule does not.
    const Notice notice = threshold_notice(condition, c.now, wall_offset, "machine box");
    EXPECT_EQ(notice.summary, c.summary);
    EXPECT_EQ(notice.body, c.body);
    EXPECT_EQ(notice.critical, c.critical);
  }
}

TEST_F(NoticeText, BurstNoticesNameTheTriggerHowOftenThePlaceAndTheTimes) {
  BurstCondition condition;
  observe_burst(condition, trigger_of("cpu some 100000 2000000"), 0);
  // A single burst is told with "at" and without a count.
  Notice notice = burst_notice(condition, wall_offset, "machine box");
  EXPECT_EQ(notice.summary, "cpu pressure: some 100 ms stalled within 2 s");
  EXPECT_EQ(notice.body, "trigger cpu some 100000/2000000 at 22:13:20\nmachine box");
  EXPECT_FALSE(notice.critical);

  // 500 and 1500000 microseconds are printed as 0.5 ms and 1.5 s. This full trigger names the
  // notice, yet "since" stays at the first burst at 0, and "the last" is the some burst at 4.
  observe_burst(condition, trigger_of("cpu full 500 1500000"), 2);
  observe_burst(condition, trigger_of("cpu some 100000 2000000"), 4);
  notice = burst_notice(condition, wall_offset, "machine box");
  EXPECT_EQ(notice.summary, "cpu pressure: full 0.5 ms stalled within 1.5 s, 3 times");
  EXPECT_EQ(notice.body,
            "trigger cpu full 500/1500000 since 22:13:20, the last at 22:13:24\nmachine box");
  EXPECT_TRUE(notice.critical);
}

TEST_F(NoticeText, ThePlaceIsTheMachineOrTheCgroupAndIsEscapedAsMarkup) {
  PressureSource machine;
  EXPECT_EQ(notice_place(machine, "box"), "machine box");
  PressureSource cgroup = cgroup_pressure_source("/sys/fs/cgroup/a&b<c>", "/a&b<c>");
  // The place is returned unescaped. Escaping belongs to building the body, as the check below
  // shows; doing it in both would escape the ampersands twice.
  EXPECT_EQ(notice_place(cgroup, "box"), "cgroup /a&b<c> on box");
  BurstCondition condition;
  observe_burst(condition, trigger_of("io some 100000 2000000"), 0);
  EXPECT_EQ(burst_notice(condition, wall_offset, notice_place(cgroup, "box")).body,
            "trigger io some 100000/2000000 at 22:13:20\ncgroup /a&amp;b&lt;c&gt; on box");
}

}  // namespace
