// SPDX-License-Identifier: MIT
// Desktop notices for STALLVIZ_NOTIFY: each rule's condition fed by the live watch's ticks and
// the trigger bursts, its notice sent over the session bus, which the event loop polls beside
// the X connection. Without rules nothing here runs and no bus connection is opened. Main
// thread only.
#pragma once

#include <cstdio>
#include <string>

#include "app/notice_slot.h"
#include "app/notify_bus.h"
#include "pressure/notify_conditions.h"
#include "pressure/notify_rules.h"
#include "pressure/resources.h"

struct PressureContext;
struct PressureState;

// A condition's notice: what the next Notify says, and what the server holds of it.
struct NoticeWatch {
  Notice notice;
  NoticeSlot slot;
};

struct ThresholdWatch {
  ThresholdCondition condition;
  NoticeWatch watch;
};

struct BurstWatch {
  BurstCondition condition;
  NoticeWatch watch;
};

// The process's notifier. The bus is its last member, so at exit it is closed first, before
// the watches its pending answers point into.
struct Notifier {
  NotifyRules rules;
  ThresholdWatch thresholds[max_notify_rules];
  int threshold_count = 0;
  bool tells_bursts = false;  // a `trigger` rule: one watch per resource
  BurstWatch bursts[psi_resource_count];
  std::string place;  // the machine or the cgroup, as the bodies name it
  std::FILE* err = stderr;
  bool told_failure = false;               // the one line on standard error
  const NotifyBusCalls* module = nullptr;  // loaded with the rules
  NotifyConnection bus;

  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  ~Notifier();
};

extern Notifier notifier;

// The rules and the notification module's calls, set before any window opens.
void set_notify_rules(const NotifyRules& rules, const NotifyBusCalls& module);

// With rules: opens the session bus, writing to the context's error stream the one line that
// says why there are no notices when it cannot.
void start_notifier(const PressureContext& context);

// The event loop's part: the descriptor to poll (-1: none), how long its wait may last at most
// (-1: no limit), and the serving after every poll (`bus_ready`: its descriptor had news).
int notifier_descriptor(short& events);
int notifier_timeout_ms();
void serve_notifier(bool bus_ready);

// After each live tick, and for each trigger burst.
void notice_tick(const PressureState& state);
void notice_burst(const TriggerRule& trigger, double now);
