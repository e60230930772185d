// SPDX-License-Identifier: MIT
// The real program with kernel pressure triggers: on the machine's own pressure files under
// CPU contention the bursts arrive, are printed, marked on the graph and call for attention
// until the window gets focus; triggers that cannot be armed are reported once and the
// program runs on as without them.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/e2e/cgroup_support.h"
#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

constexpr std::uint32_t cpu_red = 0xC81E1E;
// The band above the graph's x axis (y 264) where the marks stand and no line reaches.
constexpr int band_top = 257;
constexpr int band_height = 7;
constexpr int graph_left = 20;
constexpr int graph_width = 920;

bool eventually(const std::function<bool()>& condition, double timeout_seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

// Whether some column of the band is cpu red from top to bottom.
bool band_has_cpu_mark(AppSession& app) {
  std::vector<std::uint32_t> band =
      app.x().pixels(app.window(), graph_left, band_top, graph_width, band_height);
  if (band.empty()) return false;
  for (std::size_t x = 0; x < graph_width; ++x) {
    bool whole = true;
    for (std::size_t row = 0; row < band_height && whole; ++row)
      whole = band[row * graph_width + x] == cpu_red;
    if (whole) return true;
  }
  return false;
}

}  // namespace

TEST(TriggerBursts, ArePrintedMarkedAndCallForAttentionUntilFocused) {
  TestCgroup busy;
  if (!busy.ready()) GTEST_SKIP() << busy.why_not();
  busy.start_spinners(3);  // the machine's cpu pressure rises with the cgroup's
  AppSession app({}, "", {{"STALLVIZ_TRIGGER", "cpu some 100000 2000000"}, {"MARIGOLD_THEME", ""}});
  ASSERT_TRUE(app.wait_for_window()) << app.process().err();
  xdotool({"mousemove", "1270", "1015"});  // the pointer's window would have the focus
  EXPECT_NE(app.x().all_event_masks(app.window()) & FocusChangeMask, 0);

  ASSERT_TRUE(app.process().wait_for_err("trigger: cpu some 100000/2000000 at ", 10))
      << app.process().err();
  EXPECT_TRUE(eventually([&] { return app.x().wm_hints_flags(app.window()) & XUrgencyHint; }, 5));
  EXPECT_TRUE(eventually([&] { return band_has_cpu_mark(app); }, 10)) << app.process().err();

  xdotool({"windowfocus", "--sync", std::to_string(app.window())});
  EXPECT_TRUE(
      eventually([&] { return !(app.x().wm_hints_flags(app.window()) & XUrgencyHint); }, 5));
  app.close_window();
  ProcessResult result = app.finish();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out.find("trigger"), std::string::npos) << "the console log keeps its lines";
  EXPECT_EQ(result.err.find("not armed"), std::string::npos) << result.err;
}

TEST(TriggerBursts, TriggersThatCannotBeArmedAreReportedOnceAndLeftOut) {
  PsiFixture fixture;
  fixture.write_typical();
  const std::string cpu_before = file_text(fixture.path() + "/cpu");
  std::string why;
  const bool fixtures = psi_namespace_available(&why);
  struct Case {
    const char* name;
    std::string psi_dir;
    const char* triggers;
    std::vector<std::string> refusals;
  } cases[] = {
      {"fixture files",
       fixture.path(),
       "cpu some 500000 2000000; io full 1000000 2000000",
       {"stallviz: trigger cpu some 500000/2000000 not armed: /proc/pressure/cpu: not a kernel "
        "pressure file\n",
        "stallviz: trigger io full 1000000/2000000 not armed: /proc/pressure/io: not a kernel "
        "pressure file\n"}},
      {"a stall longer than its window",
       "",
       "cpu some 3000000 2000000",
       {"stallviz: trigger cpu some 3000000/2000000 not armed: /proc/pressure/cpu: Invalid "
        "argument\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.psi_dir.empty() && !fixtures) {
      std::printf("skipped %s: %s\n", c.name, why.c_str());
      continue;
    }
    AppSession app({}, c.psi_dir, {{"STALLVIZ_TRIGGER", c.triggers}});
    ASSERT_TRUE(app.wait_for_window()) << app.process().err();
    ASSERT_TRUE(app.process().wait_for_out("%\n", 6)) << app.process().out();  // a sample
    EXPECT_EQ(app.x().all_event_masks(app.window()) & FocusChangeMask, 0);
    app.close_window();
    ProcessResult result = app.finish();
    EXPECT_EQ(result.exit_code, 0);
    std::string expected;
    for (const std::string& line : c.refusals) expected += line;
    EXPECT_EQ(result.err, expected);
  }
  EXPECT_EQ(file_text(fixture.path() + "/cpu"), cpu_before);
}
