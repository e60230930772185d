// SPDX-License-Identifier: MIT
// Pressure triggers: the value's form, how they are named, the refusals when a file cannot
// hold one, and what poll's answer means.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "pressure/pressure_source.h"
#include "pressure/trigger_rule.h"
#include "pressure/trigger_set.h"
#include "tests/support/psi_namespace.h"

namespace {

// Renders a rule twice, first as the label shown to people and then, in brackets, as the text
// written for the kernel, so that one string comparison checks the order, the count and both
// forms. An entry ends in a space, which is why the expected strings do too.
std::string labels(const std::vector<TriggerRule>& triggers) {
  std::string text;
  for (const TriggerRule& trigger : triggers)
    text += trigger_label(trigger) + " [" + kernel_trigger_text(trigger) + "] ";
  return text;
}

// The second case mixes a leading blank, a double blank, a tab and a closing semicolon, and still
// gives just two rules. 4294967295 is the largest 32-bit unsigned number and is accepted in both
// places; one more is refused in the test below.
TEST(TriggerValue, WellFormedListsInOrder) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {
      {"memory some 500000 2000000", "memory some 500000/2000000 [some 500000 2000000] "},
      {" memory some 500000 2000000; io  full 1000000\t4000000 ;",
       "memory some 500000/2000000 [some 500000 2000000] io full 1000000/4000000 "
       "[full 1000000 4000000] "},
      {"cpu full 4294967295 4294967295",
       "cpu full 4294967295/4294967295 [full 4294967295 4294967295] "},
      {"cpu some 0 0", "cpu some 0/0 [some 0 0] "},  // the kernel's to refuse
  };
  for (const Case& c : cases) {
    std::vector<TriggerRule> triggers;
    std::string error;
    // A refused value ends the test here, since there would be no labels worth comparing.
    ASSERT_TRUE(parse_triggers(c.value, triggers, error)) << c.value << ": " << error;
    EXPECT_EQ(labels(triggers), c.expected) << c.value;
  }
}

// The message quotes the entry at fault, trimmed, and not the whole value: for "cpu some 1 2;;
// memory some x 2" it names 'memory some x 2', and the empty entry between the semicolons is
// passed over. When no entry is left at all, as in " ; ", the value is quoted whole.
TEST(TriggerValue, MalformedOnesSayWhatIsWrong) {
  struct Case {
    const char* value;
    const char* error;
  } cases[] = {
      {"memroy some 1 2",
       "STALLVIZ_TRIGGER: 'memroy some 1 2': unknown resource 'memroy' (cpu, memory or io)"},
      {"cpu sometimes 1 2",
       "STALLVIZ_TRIGGER: 'cpu sometimes 1 2': 'sometimes' is neither some nor full"},
      {"cpu some 500000",
       "STALLVIZ_TRIGGER: 'cpu some 500000': expected RESOURCE some|full STALL_US WINDOW_US"},
      {"cpu some 1 2 3",
       "STALLVIZ_TRIGGER: 'cpu some 1 2 3': expected RESOURCE some|full STALL_US WINDOW_US"},
      {"io full 5e5 2000000",
       "STALLVIZ_TRIGGER: 'io full 5e5 2000000': the stall '5e5' is not a number of microseconds"},
      {"io full 1 -2000000",
       "STALLVIZ_TRIGGER: 'io full 1 -2000000': the window '-2000000' is "
       "not a number of microseconds"},
      {"io full 1 4294967296",
       "STALLVIZ_TRIGGER: 'io full 1 4294967296': the window "
       "'4294967296' is not a number of microseconds"},
      {"cpu some 1 2;; memory some x 2",
       "STALLVIZ_TRIGGER: 'memory some x 2': the stall 'x' is not a number of microseconds"},
      {" ; ", "STALLVIZ_TRIGGER=' ; ' holds no trigger"},
  };
  for (const Case& c : cases) {
    std::vector<TriggerRule> triggers;
    std::string error;
    EXPECT_FALSE(parse_triggers(c.value, triggers, error)) << c.value;
    EXPECT_EQ(error, c.error);
    // Parsing is all or nothing: the good "cpu some 1 2" ahead of the bad entry must not be left
    // in the list.
    EXPECT_TRUE(triggers.empty());
  }
}

// Reads the file whole. One that cannot be opened gives an empty string, not an error.
std::string contents(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A plain file would only store the trigger's text, and nothing would ever wake the poll.
TEST(TriggerArming, PlainAndMissingFilesAreRefusedAndLeftAlone) {
  PsiFixture fixture;
  fixture.write_typical();
  // With io gone and cpu a plain file, the two rules below meet one kind of refusal each.
  fixture.remove("io");
  // Kept from before the arming, so that the last check can show nothing was written into the
  // plain file.
  const std::string cpu_before = contents(fixture.path() + "/cpu");
  PressureSource source;
  source.directory = fixture.path();
  TriggerSet set;
  std::vector<std::string> refusals;
  // A rule is the resource's index, the kind, then the stall and the window in microseconds. Index
  // 0 comes out as cpu and 2 as io in the refusals, which follow the order of the rules.
  arm_triggers(set,
               {{0, PsiLineKind::some, 500000, 2000000}, {2, PsiLineKind::full, 1000, 2000000}},
               source, refusals);
  EXPECT_TRUE(set.armed.empty());
  EXPECT_EQ(refusals, (std::vector<std::string>{
                          "stallviz: trigger cpu some 500000/2000000 not armed: " + fixture.path() +
                              "/cpu: not a kernel pressure file\n",
                          "stallviz: trigger io full 1000/2000000 not armed: " + fixture.path() +
                              "/io: No such file or directory\n"}));
  EXPECT_EQ(contents(fixture.path() + "/cpu"), cpu_before);
}

// Moved from the machine's files to a fixture's, each trigger says once that it is not armed,
// and is armed again when it moves back.
TEST(TriggerArming, MovedTriggersAreArmedAgainOrToldOfOnce) {
  TriggerSet set;
  std::vector<std::string> refusals;
  arm_triggers(set,
               {{0, PsiLineKind::some, 500000, 2000000}, {1, PsiLineKind::full, 100000, 2000000}},
               PressureSource{}, refusals);
  // Arming on the machine's own files depends on its kernel and on permissions, so fewer than two
  // armed triggers skips the test.
  if (set.armed.size() != 2)
    GTEST_SKIP() << "the kernel refuses triggers here: " << (refusals.empty() ? "" : refusals[0]);
  // A move to the same files must be silent and keep both triggers in their order.
  move_triggers(set, PressureSource{}, refusals);
  ASSERT_EQ(set.armed.size(), 2u);
  EXPECT_EQ(trigger_label(set.armed[1].rule), "memory full 100000/2000000");
  EXPECT_TRUE(refusals.empty());
  PsiFixture fixture;
  fixture.write_typical();
  PressureSource elsewhere;
  elsewhere.directory = fixture.path();
  // The fixture's files are plain, so both triggers pass from armed to lost, with one refusal
  // apiece.
  move_triggers(set, elsewhere, refusals);
  EXPECT_TRUE(set.armed.empty());
  EXPECT_EQ(set.lost.size(), 2u);
  EXPECT_EQ(refusals.size(), 2u);
  // Lost triggers are tried again by the next move. The refusals are not cleared in between, so a
  // count still at 2 means that the return added none.
  move_triggers(set, PressureSource{}, refusals);
  EXPECT_EQ(set.armed.size(), 2u);
  EXPECT_TRUE(set.lost.empty());
  EXPECT_EQ(refusals.size(), 2u);
  // The descriptors of the armed triggers are still open, and the test closes them itself.
  for (const ArmedTrigger& trigger : set.armed) close(trigger.fd);
}

// An error bit outweighs POLLPRI: with both set the answer is lost, not a burst, because no
// further events can be expected from that file.
TEST(TriggerPoll, ErrorsMeanTheFileWentAway) {
  struct Case {
    short revents;
    TriggerNews news;
  } cases[] = {
      {0, TriggerNews::none},
      {POLLPRI, TriggerNews::burst},
      {POLLPRI | POLLERR, TriggerNews::lost},  // what a removed cgroup's file reports
      {POLLHUP, TriggerNews::lost},
      {POLLNVAL, TriggerNews::lost},
  };
  for (const Case& c : cases) EXPECT_EQ(trigger_news(c.revents), c.news) << c.revents;
  EXPECT_EQ(format_trigger_lost({1, PsiLineKind::full, 100000, 2000000}),
            "stallviz: trigger memory full 100000/2000000 stopped: its pressure file went away\n");
}

}  // namespace
