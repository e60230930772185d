// SPDX-License-Identifier: MIT
// When a desktop notice is shown, updated and withdrawn, on the monotonic clock in seconds: a
// threshold held for its seconds and then clear for as long, or a resource's trigger bursts
// gathered until its triggers have been quiet for ten seconds (two windows where those are
// longer). While a condition lasts, its notice is sent again at most every ten seconds. And
// what the notices say. No bus.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "pressure/notify_rules.h"
#include "pressure/psi_reader.h"
#include "pressure/series.h"
#include "pressure/trigger_rule.h"

struct PressureSource;

constexpr double notice_resend_seconds = 10;

// No value, or no time: what a tick without a reading gives, and what a run not begun holds.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

enum class NoticeStep { none, show, update, withdraw };

struct NoticePacing {
  bool shown = false;    // from the show to the withdrawal
  double began = 0;      // when the condition began
  double last_sent = 0;  // the last show or update
};

struct ThresholdCondition {
  NotifyRule rule;
  TotalMark previous;             // the rule's line total at the last tick, for the exact share
  double value = no_value;        // at the last tick; NaN when it had none
  double above_since = no_value;  // the first tick of the current run above the threshold
  double clear_since = no_value;  // the first tick of the current run not above it, while shown
  NoticePacing pacing;
};

// The rule's series in this tick's reading (`read` false: there was none): one of its
// averages, or the exact share since the last tick's total (NaN at the first).
double threshold_value(ThresholdCondition& condition, const PsiReading& reading, bool read,
                       double now);

// One tick's value; NaN, no value, counts as not above.
NoticeStep observe_threshold(ThresholdCondition& condition, double value, double now);

struct BurstCondition {
  TriggerRule named;        // the trigger the notice names: the last burst's, a full one kept
  std::int32_t bursts = 0;  // since the notice was shown
  double first_burst = 0;
  double last_burst = 0;
  double window_seconds = 0;  // the longest window of the triggers that burst meanwhile
  bool unsent = false;        // bursts since the last show or update
  NoticePacing pacing;
};

NoticeStep observe_burst(BurstCondition& condition, const TriggerRule& trigger, double now);
// What the passing of time alone brings: a gathered update that is due, or the withdrawal.
NoticeStep advance_bursts(BurstCondition& condition, double now);
// When advance_bursts next has something to do; infinity when never.
double bursts_deadline(const BurstCondition& condition);

struct Notice {
  std::string summary;
  std::string body;  // as body markup: '&', '<' and '>' escaped
  bool critical = false;
};

// Where the pressure is: "machine NAME", or "cgroup PATH on NAME".
std::string notice_place(const PressureSource& source, const std::string& host);

// `wall_offset` turns a monotonic time into calendar seconds (wall = t + wall_offset); the
// clocks in the body are local time.
Notice threshold_notice(const ThresholdCondition& condition, double now, double wall_offset,
                        const std::string& place);
Notice burst_notice(const BurstCondition& condition, double wall_offset, const std::string& place);
