// SPDX-License-Identifier: MIT
// The grammar of STALLVIZ_NOTIFY.
#include "pressure/notify_rules.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "pressure/text_format.h"

namespace {

constexpr const char* rule_form = "expected 'trigger' or SERIES > PERCENT for SECONDS";

// The result is a view into the caller's text. A piece of blanks alone comes back empty, which
// parse_notify_rules skips.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> words_of(std::string_view text) {
  std::istringstream stream{std::string(text)};
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Decimal digits with at most one '.', below 100: a share of time in percent.
bool parse_percent(const std::string& text, double& percent) {
  int digits = 0;
  int points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  // Signs, exponents and letters were refused in the loop, so strtod sees plain decimals only.
  // ".5" and "5." pass, "." has no digit and fails.
  if (digits == 0 || points > 1 || text.size() > 16) return false;
  percent = std::strtod(text.c_str(), nullptr);
  return percent < 100;
}

bool parse_seconds(const std::string& text, int& seconds) {
  // Five digits at most keep `value` at or under 99999, so the sum cannot overflow before the
  // range check.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > max_notify_seconds) return false;
  seconds = value;
  return true;
}

// The reason the words after '>' are not "PERCENT for SECONDS"; "" when they are.
std::string bound_problem(const std::vector<std::string>& words, NotifyRule& rule) {
  // The size is tested first because the words are indexed from here on.
  if (words.size() != 3 || words[1] != "for") return rule_form;
  if (!parse_percent(words[0], rule.percent))
    return "the share '" + words[0] + "' is not a percentage below 100";
  if (!parse_seconds(words[2], rule.seconds))
    return "the time '" + words[2] + "' is not a whole number of seconds from 1 to " +
           std::to_string(max_notify_seconds);
  return "";
}

// parse_notify_rules tells failure by a non-empty error text alone, so each path that returns
// false has to set one.
bool parse_rule(std::string_view piece, NotifyRule& rule, std::string& error) {
  if (piece == "trigger") {
    rule.kind = NotifyRuleKind::trigger;
    return true;
  }
  const std::size_t bound = piece.find('>');
  if (bound == std::string_view::npos) {
    error = "'" + std::string(piece) + "': " + rule_form;
    return false;
  }
  if (!parse_series_spec(piece.substr(0, bound), rule.series, error)) return false;
  // Only the first '>' splits the piece; a second one lands among these words and fails there.
  const std::string problem = bound_problem(words_of(piece.substr(bound + 1)), rule);
  if (!problem.empty()) error = "'" + std::string(piece) + "': " + problem;
  return problem.empty();
}

// Rules are compared by their normal text, not as typed, so "> 5 for 10" and ">5.0 for 010" on the
// same series count as one rule.
bool holds_rule(const NotifyRules& rules, const NotifyRule& rule) {
  for (int k = 0; k < rules.count; ++k)
    if (notify_rule_text(rules.rules[k]) == notify_rule_text(rule)) return true;
  return false;
}

// The reason the next rule cannot join; "" when it can.
std::string joining_problem(const NotifyRules& rules, const NotifyRule& rule) {
  if (holds_rule(rules, rule)) return "'" + notify_rule_text(rule) + "' is given twice";
  // This check also keeps the caller's write inside the array of max_notify_rules entries. A
  // repeat is reported before it, even when the array is full.
  if (rules.count == max_notify_rules)
    return "more than " + std::to_string(max_notify_rules) + " rules";
  return "";
}

}  // namespace

// Rules gather in `parsed` and are copied to `out` only at the end, so a failure leaves the
// caller's rules untouched.
bool parse_notify_rules(std::string_view text, NotifyRules& out, std::string& error) {
  NotifyRules parsed;
  // Start may equal the size, so the piece after a final ';' is still seen, as an empty one. The
  // last piece sets `start` to size + 1, which ends the loop. An empty text makes one pass and
  // then fails for holding no rule.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    NotifyRule rule;
    std::string problem;
    // parse_rule writes its error into `problem`; the joining check runs only on a rule that
    // parsed.
    if (parse_rule(piece, rule, problem)) problem = joining_problem(parsed, rule);
    if (!problem.empty()) {
      error = "STALLVIZ_NOTIFY: " + problem;
      return false;
    }
    parsed.rules[parsed.count++] = rule;
  }
  if (parsed.count == 0) {
    error = "STALLVIZ_NOTIFY='" + std::string(text) + "' holds no rule";
    return false;
  }
  out = parsed;
  return true;
}

bool has_trigger_rule(const NotifyRules& rules) {
  for (int k = 0; k < rules.count; ++k)
    if (rules.rules[k].kind == NotifyRuleKind::trigger) return true;
  return false;
}

// holds_rule relies on this text to tell rules apart, so any new field that makes two rules differ
// must show up here.
std::string notify_rule_text(const NotifyRule& rule) {
  if (rule.kind == NotifyRuleKind::trigger) return "trigger";
  return series_name(rule.series) + " > " + percent_text(rule.percent) + " for " +
         std::to_string(rule.seconds);
}

// Trailing zeros are dropped, so 5.0 and 5 both give "5"; holds_rule needs that to see them as
// equal.
std::string percent_text(double percent) { return format_text("%.10g", percent); }
