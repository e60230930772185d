// SPDX-License-Identifier: MIT
// The conditions behind desktop notices and the texts of their notices.
#include "pressure/notify_conditions.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "pressure/pressure_source.h"
#include "pressure/resources.h"
#include "pressure/text_format.h"

namespace {

// Written the same way wherever a time is compared with a deadline, so that a deadline that
// has come is also seen as come.
bool has_come(double now, double since, double span) { return now >= since + span; }

// An exact series would fall under the default too, but threshold_value handles that measure
// itself and calls this only for the others.
PsiAverage average_of(SeriesMeasure measure) {
  switch (measure) {
    case SeriesMeasure::avg60: return PsiAverage::avg60;
    case SeriesMeasure::avg300: return PsiAverage::avg300;
    default: return PsiAverage::avg10;
  }
}

// `began` may lie before `now`: a threshold passes the first tick of its run, so the notice counts
// the time it was held before being shown. `last_sent` starts at `now`, so the first update waits
// a full interval.
NoticeStep show(NoticePacing& pacing, double began, double now) {
  pacing = NoticePacing{true, began, now};
  return NoticeStep::show;
}

// `last_sent` moves only when an update goes out; ticks that come too early do not push the next
// one back.
NoticeStep resend_when_due(NoticePacing& pacing, double now, double interval) {
  if (!has_come(now, pacing.last_sent, interval)) return NoticeStep::none;
  pacing.last_sent = now;
  return NoticeStep::update;
}

// With a rule of 10 seconds and a first tick above at 100, ticks before 110 give none and the one
// at 110 shows the notice with `began` 100. Once shown, further ticks above only pace the updates.
NoticeStep observe_above(ThresholdCondition& c, double now) {
  if (std::isnan(c.above_since)) c.above_since = now;
  // One tick above ends a clear run, so the withdrawal needs an unbroken one.
  c.clear_since = no_value;
  if (c.pacing.shown) return resend_when_due(c.pacing, now, notice_resend_seconds);
  if (!has_come(now, c.above_since, c.rule.seconds)) return NoticeStep::none;
  return show(c.pacing, c.above_since, now);
}

// A single tick not above throws away a run that has not been shown yet. A shown notice stays
// until the clear run has lasted the rule's seconds, and a dip shorter than that leaves
// `pacing.began`, the start its text gives, as it was.
NoticeStep observe_clear(ThresholdCondition& c, double now) {
  c.above_since = no_value;
  if (!c.pacing.shown) return NoticeStep::none;
  if (std::isnan(c.clear_since)) c.clear_since = now;
  if (!has_come(now, c.clear_since, c.rule.seconds)) return NoticeStep::none;
  c.pacing.shown = false;
  c.clear_since = no_value;
  return NoticeStep::withdraw;
}

double microseconds_in_seconds(std::uint32_t us) { return static_cast<double>(us) / 1e6; }

// The kernel reports at most one burst a window, and under steady pressure it often leaves a
// window or two without one: only ten quiet seconds, or two windows where those are longer,
// show that it is over.
double quiet_seconds(const BurstCondition& c) {
  // A window of 2 s gives 10 seconds, one of 8 s gives 16.
  return std::max(notice_resend_seconds, 2 * c.window_seconds);
}

double resend_seconds(const BurstCondition& c) {
  return std::max(notice_resend_seconds, c.window_seconds);
}

// Each input character is looked at once, so the ampersand that an escape brings in is not escaped
// again.
std::string markup_escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// "14:03:07", local time.
std::string clock_text(double wall) {
  const std::time_t seconds = static_cast<std::time_t>(std::floor(wall));
  std::tm local{};
  char text[16] = "";
  // When the conversion fails, `text` keeps its initial empty string and the notice is still
  // built, without a time.
  if (localtime_r(&seconds, &local)) std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// "100 ms", "2 s", "1.5 s".
std::string duration_text(std::uint32_t us) {
  if (us < 1000000) return format_text("%.10g ms", us / 1e3);
  return format_text("%.10g s", us / 1e6);
}

// Bursts since the last send go out once the resend interval has passed.
NoticeStep resend_gathered(BurstCondition& c, double now) {
  // Without a new burst nothing is resent, however old the last send is. With an 8 s window, a
  // notice shown at 0 and a next burst at 12 gives an update at once, since 10 seconds have
  // passed; a burst at 4 waits until 10.
  if (!c.unsent) return NoticeStep::none;
  const NoticeStep step = resend_when_due(c.pacing, now, resend_seconds(c));
  if (step == NoticeStep::update) c.unsent = false;
  return step;
}

}  // namespace

double threshold_value(ThresholdCondition& c, const PsiReading& reading, bool read, double now) {
  const SeriesSpec& series = c.rule.series;
  const bool some = series.line == PsiLineKind::some;
  const bool has_line = read && (some || reading.has_full);
  if (series.measure != SeriesMeasure::exact) {
    // A failed read or a missing full line becomes NaN, which observe_threshold takes as a clear
    // tick.
    if (!has_line) return no_value;
    return psi_average(reading, series.line, average_of(series.measure));
  }
  // The time is put in microseconds, the unit of the kernel's totals.
  const TotalMark mark{some ? reading.some_total : reading.full_total,
                       static_cast<std::int64_t>(std::llround(now * 1e6)), has_line};
  const double share = exact_share_percent(c.previous, mark);
  // Stored even when this tick had no line, with `has_line` false in it, so the next tick is
  // compared with this one and not with an older total.
  c.previous = mark;
  return share;
}

NoticeStep observe_threshold(ThresholdCondition& c, double value, double now) {
  c.value = value;
  // The comparison is strict, so a value equal to the threshold counts as clear; NaN does too,
  // because comparing it gives false.
  return value > c.rule.percent ? observe_above(c, now) : observe_clear(c, now);
}

NoticeStep observe_burst(BurstCondition& c, const TriggerRule& trigger, double now) {
  const double window = microseconds_in_seconds(trigger.window_us);
  // Quiet for long enough but not yet withdrawn: a new notice, shown over the old one.
  if (!c.pacing.shown || has_come(now, c.last_burst, quiet_seconds(c))) {
    // Everything starts over, including the longest window and the named trigger. `unsent` is
    // false because the notice being shown already tells of this burst.
    c = BurstCondition{trigger, 1, now, now, window, false, {}};
    return show(c.pacing, now, now);
  }
  c.bursts += 1;
  c.last_burst = now;
  // The window only grows while the notice is shown, so a short-window trigger cannot cut the
  // quiet time that a slower one needs.
  c.window_seconds = std::max(c.window_seconds, window);
  // burst_notice takes its urgency from the named trigger, so a later `some` burst must not
  // replace a `full` one. A later `full` burst does replace it.
  if (trigger.line == PsiLineKind::full || c.named.line != PsiLineKind::full) c.named = trigger;
  c.unsent = true;
  return resend_gathered(c, now);
}

NoticeStep advance_bursts(BurstCondition& c, double now) {
  if (!c.pacing.shown) return NoticeStep::none;
  // Tested before the resend, so that a condition that is over is withdrawn and not updated once
  // more; bursts still unsent are dropped with it.
  if (has_come(now, c.last_burst, quiet_seconds(c))) {
    c.pacing.shown = false;
    c.unsent = false;
    return NoticeStep::withdraw;
  }
  return resend_gathered(c, now);
}

// Uses the same sums as has_come, so a call at the returned time finds its step due. Shown at 100
// with a burst at 104 and a 2 s window, it gives 110 for the update and, once that is sent, 114
// for the withdrawal.
double bursts_deadline(const BurstCondition& c) {
  if (!c.pacing.shown) return std::numeric_limits<double>::infinity();
  const double withdrawal = c.last_burst + quiet_seconds(c);
  return c.unsent ? std::min(withdrawal, c.pacing.last_sent + resend_seconds(c)) : withdrawal;
}

std::string notice_place(const PressureSource& source, const std::string& host) {
  if (source.cgroup.empty()) return "machine " + host;
  return "cgroup " + source.cgroup + " on " + host;
}

// Both show and update come from observe_above, so at those steps `c.value` is a real number over
// the threshold.
Notice threshold_notice(const ThresholdCondition& c, double now, double wall_offset,
                        const std::string& place) {
  const SeriesSpec& series = c.rule.series;
  Notice notice;
  notice.summary =
      format_text("%s pressure: %s %.1f%% for %ld s", psi_resources[series.resource].name,
                  line_word(series.line), c.value, std::lround(now - c.pacing.began));
  notice.body = series_name(series) + " above " + percent_text(c.rule.percent) + "% since " +
                clock_text(c.pacing.began + wall_offset) + "\n" + markup_escaped(place);
  notice.critical = series.line == PsiLineKind::full;
  return notice;
}

Notice burst_notice(const BurstCondition& c, double wall_offset, const std::string& place) {
  const TriggerRule& trigger = c.named;
  Notice notice;
  notice.summary =
      format_text("%s pressure: %s %s stalled within %s", psi_resources[trigger.resource].name,
                  line_word(trigger.line), duration_text(trigger.stall_us).c_str(),
                  duration_text(trigger.window_us).c_str());
  // The count includes the burst that showed the notice, so it is left out at one.
  if (c.bursts > 1) notice.summary += format_text(", %ld times", static_cast<long>(c.bursts));
  notice.body = "trigger " + trigger_label(trigger);
  if (c.bursts > 1)
    notice.body += " since " + clock_text(c.first_burst + wall_offset) + ", the last at " +
                   clock_text(c.last_burst + wall_offset);
  else
    notice.body += " at " + clock_text(c.first_burst + wall_offset);
  notice.body += "\n" + markup_escaped(place);
  notice.critical = trigger.line == PsiLineKind::full;
  return notice;
}
