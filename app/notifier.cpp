// SPDX-License-Identifier: MIT
// The notifier: conditions in, notification calls out, and the one line when they fail.
#include "app/notifier.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "pressure/pressure_context.h"
#include "pressure/sample_history.h"
#include "pressure/text_format.h"

// Turns pressure readings and trigger bursts into desktop notices, all through the one global
// notifier. set_notify_rules sorts the rules, then start_notifier opens the bus. A tick or burst
// moves a condition, which yields a step; the watch's slot plans that step as a Notify, a close or
// nothing, and make_call carries it out. Answers come back through the listener while
// serve_notifier runs and can lead to a further call for the same slot.
Notifier notifier;

// A destructor's body runs before any member is destroyed, so the watches that pending calls hold
// as context still exist here.
Notifier::~Notifier() { close_notify_bus(bus); }

namespace {

// One tick's readings of every resource, and when they were read.
// The seconds of the monotonic clock at which a read was taken.
double read_time(const ResourceReading& read) { return static_cast<double>(read.time_us) / 1e6; }

std::string host_name() {
  // Zeroed, with the last byte kept out of the call, so a name that gethostname cuts short still
  // ends in a NUL.
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "this machine";
  return name;
}

// Calendar seconds less monotonic ones, for the clocks in the bodies.
double wall_offset() {
  // With the wall clock at 1700000000.5 and the monotonic one at 5000.25 the offset is
  // 1699995000.25. It is taken anew for each notice, so a wall clock set meanwhile is followed.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const double wall = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  return wall - monotonic_seconds();
}

void tell_failure(const std::string& reason) {
  // An empty reason comes from a send without a bus.
  if (reason.empty() || notifier.told_failure) return;
  notifier.told_failure = true;
  write_and_flush(notifier.err, "stallviz: desktop notifications: " + reason + "\n");
}

void make_call(NoticeWatch& watch, const NoticeCallPlan& plan) {
  std::string failure;
  if (plan.call == NoticeCall::notify) {
    if (send_notify(notifier.bus, watch.notice, plan.id, &watch, failure)) return;
    tell_failure(failure);  // without a bus there is none: that has been told
    // A call that was not queued gets no answer, so the slot is told id 0 at once, just as for a
    // refused Notify, and its next plan is carried out.
    make_call(watch, notice_answered(watch.slot, 0));
  } else if (plan.call == NoticeCall::close) {
    if (!send_close(notifier.bus, plan.id, failure)) tell_failure(failure);
  }
}

// For a show or update the caller fills watch.notice first, since a Notify planned here reads it
// at once.
void take_step(NoticeWatch& watch, NoticeStep step) {
  make_call(watch, plan_notice_call(watch.slot, step));
}

bool says_something(NoticeStep step) {
  return step == NoticeStep::show || step == NoticeStep::update;
}

// ---- the bus's answers

void on_notify_answered(void* context, std::uint32_t id, const char* failure) {
  NoticeWatch& watch = *static_cast<NoticeWatch*>(context);
  if (id == 0) tell_failure(std::string("org.freedesktop.Notifications.Notify: ") + failure);
  // A Notify planned now sends watch.notice as it stands at this moment, including text written
  // while the earlier call was under way.
  make_call(watch, notice_answered(watch.slot, id));
}

void on_close_refused(const char* failure) {
  tell_failure(std::string("org.freedesktop.Notifications.CloseNotification: ") + failure);
}

void on_notice_closed(std::uint32_t id) {
  for (int k = 0; k < notifier.threshold_count; ++k)
    notice_closed_by_server(notifier.thresholds[k].watch.slot, id);
  for (BurstWatch& each : notifier.bursts) notice_closed_by_server(each.watch.slot, id);
}

void advance_burst_watches(double now) {
  if (!notifier.tells_bursts) return;
  for (BurstWatch& each : notifier.bursts) {
    const NoticeStep step = advance_bursts(each.condition, now);
    if (says_something(step))
      each.watch.notice = burst_notice(each.condition, wall_offset(), notifier.place);
    take_step(each.watch, step);
  }
}

int milliseconds_until(double deadline, double now) {
  if (deadline == std::numeric_limits<double>::infinity()) return -1;
  // Rounded up, so 0.4 ms left gives 1; a 0 would make the poll return at once until the deadline.
  // The cap of one hour is applied before the cast, so the value fits an int.
  const double ms = std::ceil((deadline - now) * 1000);
  return ms <= 0 ? 0 : static_cast<int>(std::min(ms, 3600000.0));
}

// A negative wait means no limit, so a plain minimum will not do: sooner(-1, 250) is 250,
// sooner(40, 250) is 40, sooner(-1, -1) stays -1.
int sooner(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

void set_notify_rules(const NotifyRules& rules, const NotifyBusCalls& module) {
  notifier.rules = rules;
  // Only the address is kept, so the table must outlive the bus.
  notifier.module = &module;
  notifier.threshold_count = 0;
  notifier.tells_bursts = false;
  for (int k = 0; k < rules.count; ++k) {
    const NotifyRule& rule = rules.rules[k];
    if (rule.kind == NotifyRuleKind::trigger) {
      notifier.tells_bursts = true;
      continue;
    }
    // Threshold rules are packed to the front: threshold, trigger, threshold fill entries 0 and 1
    // and leave the count at 2.
    notifier.thresholds[notifier.threshold_count++].condition.rule = rule;
    // A rule's series need not be plotted: the watch reads its file all the same.
    pressure_state.extra_reads[rule.series.resource] = true;
  }
}

void start_notifier(const PressureContext& context) {
  if (notifier.rules.count == 0) return;
  // Set before the bus is opened, so that a failure to open already goes to this stream.
  notifier.err = context.err;
  notifier.place = notice_place(*context.source, host_name());
  NotifyBusListener listener;
  listener.notify_answered = on_notify_answered;
  listener.close_refused = on_close_refused;
  listener.notice_closed = on_notice_closed;
  std::string error;
  if (!open_notify_bus(notifier.bus, *notifier.module, listener, error)) tell_failure(error);
}

int notifier_descriptor(short& events) { return notify_bus_descriptor(notifier.bus, events); }

int notifier_timeout_ms() {
  if (notifier.rules.count == 0) return -1;
  int timeout = notify_bus_timeout_ms(notifier.bus);
  if (!notifier.tells_bursts) return timeout;
  const double now = monotonic_seconds();
  for (const BurstWatch& each : notifier.bursts)
    timeout = sooner(timeout, milliseconds_until(bursts_deadline(each.condition), now));
  return timeout;
}

void serve_notifier(bool bus_ready) {
  if (notifier.rules.count == 0) return;
  // A timeout of 0 means work is due that the descriptor will not announce, such as messages
  // already read but not yet handled.
  if (bus_ready || notify_bus_timeout_ms(notifier.bus) == 0) {
    std::string error;
    if (!serve_notify_bus(notifier.bus, error)) {
      tell_failure(error);
      // From here on the descriptor is -1 and sends fail with an empty reason, while the
      // conditions keep advancing.
      close_notify_bus(notifier.bus);
    }
  }
  // After the bus, so that answers just received are in the slots before new steps are planned.
  advance_burst_watches(monotonic_seconds());
}

void notice_tick(const PressureState& state) {
  if (notifier.threshold_count == 0 || !state.live_watch_on) return;
  // The live watch has just read every resource a rule needs (extra_reads), each at its time.
  const double now = monotonic_seconds();
  for (int k = 0; k < notifier.threshold_count; ++k) {
    ThresholdWatch& each = notifier.thresholds[k];
    const ResourceReading& read = state.readings[each.condition.rule.series.resource];
    // The value is worked out for the moment of the read, while the condition is observed at the
    // tick's own time.
    const double value = threshold_value(each.condition, read.reading, read.ok, read_time(read));
    const NoticeStep step = observe_threshold(each.condition, value, now);
    if (says_something(step))
      each.watch.notice = threshold_notice(each.condition, now, wall_offset(), notifier.place);
    take_step(each.watch, step);
  }
}

void notice_burst(const TriggerRule& trigger, double now) {
  if (!notifier.tells_bursts) return;
  // Triggers on the same resource share one watch, and so one notice. `now` must be on the clock
  // of monotonic_seconds, which advance_burst_watches uses for the same condition.
  BurstWatch& each = notifier.bursts[trigger.resource];
  const NoticeStep step = observe_burst(each.condition, trigger, now);
  if (says_something(step))
    each.watch.notice = burst_notice(each.condition, wall_offset(), notifier.place);
  take_step(each.watch, step);
}
