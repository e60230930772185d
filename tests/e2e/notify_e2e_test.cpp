// SPDX-License-Identifier: MIT
// The real program telling the desktop, on a session bus of the test's own: dunst on the test's
// X server receives a threshold's notice, its updates in place and its withdrawal, as the
// fixture pressure files rise and fall; no bus, no notification server and a server that never
// answers cost one line on standard error while the window goes on answering; and without the
// setting the program does not connect to the bus at all.
#include <gtest/gtest.h>
#include <cstdlib>

#include <map>
#include <set>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"
#include "tests/support/session_bus.h"

namespace {

const char* const prefix = "stallviz: desktop notifications: ";

void write_pressure(PsiFixture& fixture, double memory_full, double io_some_avg60) {
  char memory[160];
  std::snprintf(memory, sizeof memory,
                "some avg10=%.2f avg60=1.00 avg300=0.50 total=65432\n"
                "full avg10=%.2f avg60=0.50 avg300=0.20 total=32100\n",
                memory_full + 1, memory_full);
  char io[160];
  std::snprintf(io, sizeof io,
                "some avg10=3.00 avg60=%.2f avg300=1.00 total=987654\n"
                "full avg10=1.50 avg60=1.00 avg300=0.50 total=456789\n",
                io_some_avg60);
  fixture.write("cpu",
                "some avg10=1.25 avg60=0.80 avg300=0.40 total=123456\n"
                "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n");
  fixture.write("memory", memory);
  fixture.write("io", io);
}

// The ids of the notices that have been updated in place at least once.
std::set<std::uint32_t> updated_notices(const SeenCalls& seen) {
  std::set<std::uint32_t> ids;
  for (const NotifyCall& call : seen.notifies)
    if (call.answered_id != 0 && calls_of_notice(seen, call.answered_id).size() >= 2)
      ids.insert(call.answered_id);
  return ids;
}

bool closed(const SeenCalls& seen, std::uint32_t id) {
  for (std::uint32_t each : seen.closes)
    if (each == id) return true;
  return false;
}

// The seconds of "... for N s"; -1 without them.
int lasted(const std::string& summary) {
  const std::size_t at = summary.rfind(" for ");
  if (at == std::string::npos || summary.compare(summary.size() - 2, 2, " s") != 0) return -1;
  return std::atoi(summary.c_str() + at + 5);
}

class DesktopNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
    ASSERT_TRUE(bus.ready()) << bus.why_not();
  }
  PsiFixture fixture;
  SessionBus bus;
};

// 2,000 pointer motions over the graph, then a click on "Run selftest" behind them.
void expect_window_answers(AppSession& app) {
  Display* d = app.x().display();
  for (int i = 0; i < 2000; ++i)
    XWarpPointer(d, None, app.window(), 0, 0, 0, 0, 100 + i % 800, 200);
  XSync(d, False);
  const Point selftest = centre_of_selftest();
  app.click(selftest.x, selftest.y);
  EXPECT_TRUE(app.process().wait_for_out("SELFTEST OK\n", 5)) << "the window did not answer";
}

}  // namespace

TEST_F(DesktopNotices, ThresholdsAreToldUpdatedInPlaceAndWithdrawnWhenThePressureEnds) {
  NotificationDaemon dunst(bus);
  ASSERT_TRUE(dunst.ready()) << "dunst did not take the notifications' name";
  BusMonitor monitor(bus);
  ASSERT_TRUE(monitor.ready());
  write_pressure(fixture, 12.4, 25);
  AppSession app({}, fixture.path(),
                 {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                  {"STALLVIZ_NOTIFY", "memory full avg10 > 5 for 4; io some avg60 > 20 for 4"}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();

  // Shown after 4 s above, each updated once 10 s later: two notices, not more.
  ASSERT_TRUE(
      monitor.wait_until([](const SeenCalls& s) { return updated_notices(s).size() == 2; }, 40))
      << app.process().err();
  EXPECT_EQ(monitor.seen().hellos, 1) << "the program's one connection";
  write_pressure(fixture, 0.5, 3);
  const std::set<std::uint32_t> ids = updated_notices(monitor.seen());
  ASSERT_TRUE(monitor.wait_until(
      [&](const SeenCalls& s) {
        for (std::uint32_t id : ids)
          if (!closed(s, id)) return false;
        return true;
      },
      20))
      << "not withdrawn";

  std::map<std::string, NotifyCall> last_call;  // by summary's resource
  for (std::uint32_t id : ids) {
    const std::vector<NotifyCall> calls = calls_of_notice(monitor.seen(), id);
    EXPECT_EQ(calls.front().replaces, 0u);
    for (const NotifyCall& call : calls) {
      EXPECT_EQ(call.app, "stallviz");
      EXPECT_EQ(call.icon, "stallviz");
      EXPECT_EQ(call.desktop_entry, "stallviz");
      EXPECT_EQ(call.expire_timeout, 0) << "withdrawn, not expired";
    }
    last_call[calls.back().summary.substr(0, calls.back().summary.find(' '))] = calls.back();
  }
  EXPECT_EQ(monitor.seen().notifies.size(), 4u) << "one show and one update each";
  ASSERT_EQ(last_call.size(), 2u);
  EXPECT_EQ(last_call["memory"].urgency, 2);
  EXPECT_EQ(last_call["io"].urgency, 1);

  EXPECT_EQ(dunst.displayed(), 0);
  const std::vector<HeldNotice> held = dunst.history("stallviz");
  ASSERT_EQ(held.size(), 2u);
  for (const HeldNotice& notice : held) {
    SCOPED_TRACE(notice.summary);
    const bool memory = notice.summary.rfind("memory ", 0) == 0;
    const NotifyCall& call = last_call[memory ? "memory" : "io"];
    EXPECT_EQ(notice.id, static_cast<int>(call.answered_id));
    EXPECT_EQ(notice.summary, call.summary);
    EXPECT_EQ(notice.summary.substr(0, notice.summary.rfind(" for ")),
              memory ? "memory pressure: full 12.4%" : "io pressure: some 25.0%");
    EXPECT_GE(lasted(notice.summary), 14) << "the update, 10 s after the show";
    EXPECT_EQ(with_clocks_masked(notice.body),
              std::string(memory ? "memory full avg10 above 5%" : "io some avg60 above 20%") +
                  " since HH:MM:SS\nmachine " + this_host());
    EXPECT_EQ(notice.urgency, memory ? "critical" : "normal");
    EXPECT_EQ(notice.icon, "stallviz");
    EXPECT_EQ(notice.category, "desktop-entry-stallviz");
  }
  app.close_window();
  const ProcessResult result = app.finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
}

TEST_F(DesktopNotices, NoBusOrNoServerCostsOneLineAndTheProgramRunsOn) {
  struct Case {
    const char* name;
    std::string address;
    std::string line;  // its start
    bool retried;      // a later Notify is seen on the bus, and says nothing more
  } cases[] = {
      {"no session bus", "unix:path=" + fixture.path() + "/no-bus",
       std::string(prefix) + "cannot reach the session bus (No such file or directory)\n", false},
      {"no notification server", bus.address(),
       std::string(prefix) +
           "org.freedesktop.Notifications.Notify: org.freedesktop.DBus.Error.ServiceUnknown: ",
       true},
  };
  write_pressure(fixture, 12.4, 25);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusMonitor monitor(bus);
    ASSERT_TRUE(monitor.ready());
    AppSession app({}, fixture.path(),
                   {{"DBUS_SESSION_BUS_ADDRESS", c.address},
                    {"STALLVIZ_NOTIFY", "memory full avg10 > 5 for 1"}});
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    ASSERT_TRUE(app.process().wait_for_err(c.line, 15)) << app.process().err();
    if (c.retried) {
      EXPECT_TRUE(
          monitor.wait_until([](const SeenCalls& s) { return s.notifies.size() >= 2; }, 20));
    }
    expect_window_answers(app);
    app.close_window();
    const ProcessResult result = app.finish();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err.rfind(c.line, 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

TEST_F(DesktopNotices, AServerThatNeverAnswersCostsOneLineAndTheWindowAnswersMeanwhile) {
  ProcessSpec invocation;
  invocation.argv = {SILENT_NOTIFICATIONS};
  invocation.set_env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
  ChildProcess silent(invocation);
  ASSERT_TRUE(silent.wait_for_out("owned\n", 10)) << silent.err();
  BusMonitor monitor(bus);
  ASSERT_TRUE(monitor.ready());
  write_pressure(fixture, 12.4, 25);
  AppSession app({}, fixture.path(),
                 {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                  {"STALLVIZ_NOTIFY", "memory full avg10 > 5 for 1"}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  ASSERT_TRUE(monitor.wait_until([](const SeenCalls& s) { return !s.notifies.empty(); }, 15));
  expect_window_answers(app);  // while the notice waits for its answer
  EXPECT_EQ(app.process().err(), "");

  // The call times out after 25 s; the update waiting behind it goes out then, without a line.
  const std::string line = std::string(prefix) + "org.freedesktop.Notifications.Notify: ";
  ASSERT_TRUE(app.process().wait_for_err(line, 40)) << app.process().err();
  EXPECT_TRUE(monitor.wait_until([](const SeenCalls& s) { return s.notifies.size() >= 2; }, 10));
  app.close_window();
  const ProcessResult result = app.finish(5);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST_F(DesktopNotices, WithoutTheSettingNoBusConnectionIsMade) {
  BusMonitor monitor(bus);
  ASSERT_TRUE(monitor.ready());
  write_pressure(fixture, 12.4, 25);
  AppSession app({}, fixture.path(), {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  ASSERT_TRUE(app.process().wait_for_out("%\n", 6));  // a sample
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
  monitor.wait_until([](const SeenCalls&) { return false; }, 0.5);  // all it has been sent
  EXPECT_EQ(monitor.seen().hellos, 0);
}
