// SPDX-License-Identifier: MIT
// The grammar of STALLVIZ_NOTIFY: rules as they are written back, and the reason for each
// malformed value.
#include <gtest/gtest.h>

#include "pressure/notify_rules.h"

namespace {

std::string texts_of(const NotifyRules& rules) {
  std::string text;
  for (int k = 0; k < rules.count; ++k) text += notify_rule_text(rules.rules[k]) + "|";
  return text;
}

TEST(NotifyRules, WellFormedRulesInOrder) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"trigger", "trigger|"},
      {"memory full avg10 > 5 for 10; io full exact > 20 for 4",
       "memory full avg10 > 5 for 10|io full exact > 20 for 4|"},
      {" cpu\tsome avg60>12.5 for 1 ;trigger;", "cpu some avg60 > 12.5 for 1|trigger|"},
      {"io some avg300 > 0 for 86400; io some avg300 > 0.25 for 1",
       "io some avg300 > 0 for 86400|io some avg300 > 0.25 for 1|"},
      {"trigger;cpu some avg10 > 1 for 1;cpu some avg10 > 2 for 1;cpu some avg10 > 3 for 1;"
       "cpu some avg10 > 4 for 1;cpu some avg10 > 5 for 1;cpu some avg10 > 6 for 1;"
       "cpu some avg10 > 7 for 1",
       "trigger|cpu some avg10 > 1 for 1|cpu some avg10 > 2 for 1|cpu some avg10 > 3 for 1|"
       "cpu some avg10 > 4 for 1|cpu some avg10 > 5 for 1|cpu some avg10 > 6 for 1|"
       "cpu some avg10 > 7 for 1|"},
  };
  for (const Case& c : cases) {
    NotifyRules rules;
    std::string error;
    ASSERT_TRUE(parse_notify_rules(c.value, rules, error)) << c.value << ": " << error;
    EXPECT_EQ(texts_of(rules), c.expected) << c.value;
  }
}

TEST(NotifyRules, ThresholdRulesKeepTheirParts) {
  NotifyRules rules;
  std::string error;
  ASSERT_TRUE(parse_notify_rules("memory full exact > 12.5 for 30; trigger", rules, error));
  const NotifyRule& threshold = rules.rules[0];
  EXPECT_EQ(threshold.kind, NotifyRuleKind::threshold);
  EXPECT_EQ(series_name(threshold.series), "memory full exact");
  EXPECT_EQ(threshold.percent, 12.5);
  EXPECT_EQ(threshold.seconds, 30);
  EXPECT_EQ(rules.rules[1].kind, NotifyRuleKind::trigger);
  EXPECT_TRUE(has_trigger_rule(rules));
  ASSERT_TRUE(parse_notify_rules("cpu some avg10 > 1 for 1", rules, error));
  EXPECT_FALSE(has_trigger_rule(rules));
}

TEST(NotifyRules, MalformedValuesSayWhy) {
  const std::string form = "expected 'trigger' or SERIES > PERCENT for SECONDS";
  const std::string seconds = "is not a whole number of seconds from 1 to 86400";
  struct Case {
    const char* value;
    std::string error;
  } cases[] = {
      {"", "STALLVIZ_NOTIFY='' holds no rule"},
      {" ; ;", "STALLVIZ_NOTIFY=' ; ;' holds no rule"},
      {"triggers", "STALLVIZ_NOTIFY: 'triggers': " + form},
      {"memory full avg10 above 5 for 10",
       "STALLVIZ_NOTIFY: 'memory full avg10 above 5 for 10': " + form},
      {"cpu some avg10 > 5", "STALLVIZ_NOTIFY: 'cpu some avg10 > 5': " + form},
      {"cpu some avg10 > 5 during 3", "STALLVIZ_NOTIFY: 'cpu some avg10 > 5 during 3': " + form},
      {"cpu some avg10 > > 5 for 3", "STALLVIZ_NOTIFY: 'cpu some avg10 > > 5 for 3': " + form},
      {"disk some avg10 > 5 for 1",
       "STALLVIZ_NOTIFY: 'disk some avg10': unknown resource 'disk' (cpu, memory, io or irq)"},
      {"cpu some > 5 for 1",
       "STALLVIZ_NOTIFY: 'cpu some': expected RESOURCE some|full avg10|avg60|avg300|exact"},
      {"cpu some avg10 > 100 for 3",
       "STALLVIZ_NOTIFY: 'cpu some avg10 > 100 for 3': the share '100' is not a percentage "
       "below 100"},
      {"cpu some avg10 > 5% for 3",
       "STALLVIZ_NOTIFY: 'cpu some avg10 > 5% for 3': the share '5%' is not a percentage below "
       "100"},
      {"cpu some avg10 > -1 for 3",
       "STALLVIZ_NOTIFY: 'cpu some avg10 > -1 for 3': the share '-1' is not a percentage below "
       "100"},
      {"cpu some avg10 > 1.2.3 for 3",
       "STALLVIZ_NOTIFY: 'cpu some avg10 > 1.2.3 for 3': the share '1.2.3' is not a percentage "
       "below 100"},
      {"cpu some avg10 > 5 for 0",
       "STALLVIZ_NOTIFY: 'cpu some avg10 > 5 for 0': the time '0' " + seconds},
      {"cpu some avg10 > 5 for 1.5",
       "STALLVIZ_NOTIFY: 'cpu some avg10 > 5 for 1.5': the time '1.5' " + seconds},
      {"cpu some avg10 > 5 for 86401",
       "STALLVIZ_NOTIFY: 'cpu some avg10 > 5 for 86401': the time '86401' " + seconds},
      {"trigger; trigger", "STALLVIZ_NOTIFY: 'trigger' is given twice"},
      {"cpu some avg10 > 5 for 3; cpu  some avg10 >5 for 3",
       "STALLVIZ_NOTIFY: 'cpu some avg10 > 5 for 3' is given twice"},
      {"trigger;cpu some avg10 > 1 for 1;cpu some avg10 > 2 for 1;cpu some avg10 > 3 for 1;"
       "cpu some avg10 > 4 for 1;cpu some avg10 > 5 for 1;cpu some avg10 > 6 for 1;"
       "cpu some avg10 > 7 for 1;cpu some avg10 > 8 for 1",
       "STALLVIZ_NOTIFY: more than 8 rules"},
  };
  for (const Case& c : cases) {
    NotifyRules rules;
    std::string error;
    EXPECT_FALSE(parse_notify_rules(c.value, rules, error)) << c.value;
    EXPECT_EQ(error, c.error) << c.value;
  }
}

}  // namespace
