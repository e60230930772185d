// SPDX-License-Identifier: MIT
// What STALLVIZ_NOTIFY asks to be told of, up to eight rules separated by ';': `trigger` (the
// bursts of every armed trigger) or a threshold `SERIES > PERCENT for SECONDS`
// ("memory full avg10 > 5 for 10; io full exact > 20 for 4").
#pragma once

#include <string>
#include <string_view>

#include "pressure/series.h"

enum class NotifyRuleKind { trigger, threshold };

struct NotifyRule {
  NotifyRuleKind kind = NotifyRuleKind::threshold;
  // A threshold rule's series, the share it must stay above, and for how long: held that
  // long it is told, and clear that long its notice is withdrawn.
  SeriesSpec series;
  double percent = 0;
  int seconds = 0;
};

constexpr int max_notify_rules = 8;
constexpr int max_notify_seconds = 86400;

struct NotifyRules {
  NotifyRule rules[max_notify_rules] = {};
  int count = 0;
};

// Every rule in order; false with the error text ("STALLVIZ_NOTIFY: ...") when one is
// malformed or repeats, there is none, or there are more than max_notify_rules. Blank pieces
// (a ';' at the end) are skipped.
bool parse_notify_rules(std::string_view text, NotifyRules& out, std::string& error);

bool has_trigger_rule(const NotifyRules& rules);

// The rule as it is written: "trigger", "memory full avg10 > 5 for 10".
std::string notify_rule_text(const NotifyRule& rule);

// A threshold as the texts show it: "5", "12.5".
std::string percent_text(double percent);
