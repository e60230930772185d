// SPDX-License-Identifier: MIT
// The real program telling the desktop of kernel trigger bursts under a real CPU storm in a
// cgroup of the test's own: one notice for the resource, updated in place as the bursts go on,
// and withdrawn once the storm is over; as root on a kernel with cgroup v2.
#include <gtest/gtest.h>
#include <cstdlib>

#include "tests/e2e/cgroup_support.h"
#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/session_bus.h"

namespace {

// The first notice's id once it has been updated in place; 0 before.
std::uint32_t updated_notice(const SeenCalls& seen) {
  if (seen.notifies.empty() || seen.notifies.front().answered_id == 0) return 0;
  const std::uint32_t id = seen.notifies.front().answered_id;
  return calls_of_notice(seen, id).size() >= 2 ? id : 0;
}

}  // namespace

TEST(TriggerNotices, OneNoticePerResourceIsUpdatedWhileTheBurstsGoOnAndWithdrawnAfter) {
  TestCgroup busy;
  if (!busy.ready()) GTEST_SKIP() << busy.why_not();
  SessionBus bus;
  ASSERT_TRUE(bus.ready()) << bus.why_not();
  NotificationDaemon dunst(bus);
  ASSERT_TRUE(dunst.ready()) << "dunst did not take the notifications' name";
  BusMonitor monitor(bus);
  ASSERT_TRUE(monitor.ready());
  busy.start_spinners(3);
  AppSession app({}, "",
                 {{"STALLVIZ_CGROUP", busy.path()},
                  {"STALLVIZ_TRIGGER", "cpu some 100000 2000000"},
                  {"STALLVIZ_NOTIFY", "trigger"},
                  {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                  {"MARIGOLD_THEME", ""}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  ASSERT_TRUE(monitor.wait_until([](const SeenCalls& s) { return updated_notice(s) != 0; }, 40))
      << app.process().err();
  const std::uint32_t id = updated_notice(monitor.seen());
  busy.stop_spinners();
  ASSERT_TRUE(monitor.wait_until(
      [&](const SeenCalls& s) { return !s.closes.empty() && s.closes.back() == id; }, 30))
      << "not withdrawn";

  const std::vector<NotifyCall> calls = calls_of_notice(monitor.seen(), id);
  EXPECT_EQ(monitor.seen().notifies.size(), calls.size()) << "one notice for all the bursts";
  EXPECT_EQ(calls.front().summary, "cpu pressure: some 100 ms stalled within 2 s");
  const std::string gathered = "cpu pressure: some 100 ms stalled within 2 s, ";
  const std::string& last = calls.back().summary;
  EXPECT_EQ(last.substr(0, gathered.size()), gathered);
  EXPECT_GE(std::atoi(last.c_str() + gathered.size()), 2) << last;
  EXPECT_EQ(last.substr(last.rfind(' ')), " times") << last;
  EXPECT_EQ(calls.back().urgency, 1);

  EXPECT_EQ(dunst.displayed(), 0);
  const std::vector<HeldNotice> held = dunst.history("stallviz");
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].summary, calls.back().summary);
  EXPECT_EQ(with_clocks_masked(held[0].body),
            "trigger cpu some 100000/2000000 since HH:MM:SS, the last at HH:MM:SS\ncgroup " +
                busy.name() + " on " + this_host());
  EXPECT_EQ(held[0].urgency, "normal");

  app.close_window();
  const ProcessResult result = app.finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.err.find("trigger: cpu some 100000/2000000 at "), std::string::npos);
  EXPECT_EQ(result.err.find("desktop notifications"), std::string::npos) << result.err;
}
