// SPDX-License-Identifier: MIT
// The real program under a private X server: window start-up, the close request, the live
// watch and the buttons with fixture pressure files, and repainting after exposure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "pressure/live_watch.h"
#include "pressure/pressure_context.h"
#include "pressure/sample_history.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

// Starts the program in an AppSession for each case, waits for its window, drives it with clicks,
// pointer moves and client messages, and judges it by its output, geometry, pixels and exit code.
// Tests that need pressure values run on LiveProgram, whose fixture files can be removed before or
// during a run. Where there is no output to wait for, a test sleeps instead. Each run ends with
// close_window and then finish, which yields the exit code.
void sleep_seconds(double s) {
  std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Shows that a watch has started with all three resources ticked; several tests wait for it before
// they act.
const char* const full_header =
    "   t(s)          cpu       memory           io   (avg10 some-stall %)\n";

class LiveProgram : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from here and the test body does not run, so a machine that cannot provide
  // the namespace skips these tests instead of failing them.
  void SetUp() override {
    std::string why;
    if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
    fixture.write_typical();
  }
  PsiFixture fixture;
};

// What the program prints for "Show example data", built by the same library code in-process.
std::string example_output(bool cpu, bool memory, bool io) {
  PressureState state;
  state.selected[0] = cpu;
  state.selected[1] = memory;
  state.selected[2] = io;
  PressureContext context;
  context.state = &state;
  char* buffer = nullptr;
  size_t size = 0;
  context.out = open_memstream(&buffer, &size);
  show_example_data(context);
  // Closing the stream flushes it, and only then are buffer and size final. The buffer is malloc
  // memory that the caller owns, hence the free after the copy.
  std::fclose(context.out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace

TEST(Window, DefaultGeometryTitleAndClose) {
  AppSession app({}, "", {{"MARIGOLD_THEME", ""}});
  ASSERT_TRUE(app.wait_for_window());
  EXPECT_EQ(app.x().title(app.window()), "stallviz - wickerframe");
  XClient::Geometry g = app.x().geometry(app.window());
  // Placed at (20, 20) with a 1-pixel border, so the inside starts one pixel further in.
  EXPECT_EQ(g.x, 21);
  EXPECT_EQ(g.y, 21);
  EXPECT_EQ(g.width, 960);
  EXPECT_EQ(g.height, 680);
  app.close_window();
  ProcessResult result = app.finish();
  EXPECT_EQ(result.exit_code, 0) << result.err;
}

// With its 1-pixel border the fullscreen window takes 1278 + 2 by 1022 + 2, that is 1280 by 1024
// from (0, 0), and the 400x300 given beside it has no effect.
TEST(Window, GeometryOptionAndFullscreenWinning) {
  struct Case {
    std::vector<std::string> args;
    int x, y, width, height;
  } cases[] = {
      {{"--geometry", "400x300"}, 21, 21, 400, 300},
      {{"--geometry", "400x300", "--fullscreen"}, 1, 1, 1278, 1022},
  };
  for (const Case& c : cases) {
    AppSession app(c.args);
    ASSERT_TRUE(app.wait_for_window());
    XClient::Geometry g = app.x().geometry(app.window());
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    app.close_window();
    EXPECT_EQ(app.finish().exit_code, 0);
  }
}

TEST(Window, ForeignClientMessageIsIgnored) {
  AppSession app({});
  ASSERT_TRUE(app.wait_for_window());
  // The message has the type of a close request but carries 12345 instead of the WM_DELETE_WINDOW
  // atom, so the program must check the value as well as the type. The real request afterwards
  // must still work.
  app.x().send_client_message(app.window(), "WM_PROTOCOLS", 12345);
  sleep_seconds(0.5);
  EXPECT_TRUE(app.process().running());
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

TEST_F(LiveProgram, StartsWatchingAndSamplesAfterTwoQuietSeconds) {
  AppSession app({}, fixture.path());
  ASSERT_TRUE(app.wait_for_window());
  ASSERT_TRUE(app.process().wait_for_out(full_header, 5)) << app.process().out();
  // The row is matched without its time column, which depends on when the sample was taken.
  ASSERT_TRUE(app.process().wait_for_out("        1.25%        0.50%        3.00%\n", 6))
      << app.process().out();
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

TEST_F(LiveProgram, MissingPressureFilesAreReportedOnce) {
  // Removed before the program starts, so it finds none from the beginning. The whole output is
  // compared below, so a second report or a table header would fail the test.
  fixture.remove("cpu");
  fixture.remove("memory");
  fixture.remove("io");
  AppSession app({}, fixture.path());
  ASSERT_TRUE(app.wait_for_window());
  sleep_seconds(4.5);  // two idle timeouts: the watch is off, so nothing more is printed
  app.close_window();
  ProcessResult result = app.finish();
  EXPECT_EQ(result.out,
            "stallviz: /proc/pressure is not available on this system (kernel < 4.20 or PSI "
            "disabled); no pressure data to graph\n");
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(LiveProgram, ExampleDataPrintsTheWholeReport) {
  AppSession app({}, fixture.path());
  ASSERT_TRUE(app.wait_for_window());
  ASSERT_TRUE(app.process().wait_for_out(full_header, 5));
  // Marks where the report begins. The comparison runs from here to the end of the output, so a
  // sample row printed after this point would fail it.
  size_t before = app.process().out().size();
  Point p = centre_of_example();
  app.click(p.x, p.y);
  ASSERT_TRUE(app.process().wait_for_out("example: ok (8 samples, synthetic PSI sequence)\n", 5));
  EXPECT_EQ(app.process().out().substr(before), example_output(true, true, true));

  // The watch is off now: Stop does nothing at all.
  size_t after_example = app.process().out().size();
  p = centre_of_stop();
  app.click(p.x, p.y);
  sleep_seconds(0.5);
  EXPECT_EQ(app.process().out().size(), after_example);
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

TEST_F(LiveProgram, SelftestStopRefreshAndUntickingMemory) {
  AppSession app({}, fixture.path());
  ASSERT_TRUE(app.wait_for_window());
  ASSERT_TRUE(app.process().wait_for_out(full_header, 5));

  Point p = centre_of_selftest();
  app.click(p.x, p.y);
  ASSERT_TRUE(app.process().wait_for_out("SELFTEST OK\n", 5));
  EXPECT_NE(app.process().out().find("stallviz --selftest\n"
                                     "cpu     some avg10= 1.25% avg60= 0.80% avg300= 0.40% "
                                     "total=123456us | full avg10= 0.00% avg60= 0.00% total=0us\n"),
            std::string::npos)
      << app.process().out();

  p = centre_of_stop();
  app.click(p.x, p.y);
  ASSERT_TRUE(app.process().wait_for_out("stallviz: stopped after ", 5));

  p = centre_of_refresh();
  app.click(p.x, p.y);
  // Box 1 is memory, counted from 0 as in PressureState::selected. The header awaited next lacks
  // that column, so the full one printed earlier cannot satisfy the wait.
  p = centre_of_check(1);
  app.click(p.x, p.y);
  ASSERT_TRUE(app.process().wait_for_out(
      "   t(s)          cpu           io   (avg10 some-stall %)\n", 5))
      << app.process().out();
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

TEST_F(LiveProgram, VanishedFilesStopTheWatch) {
  AppSession app({}, fixture.path());
  ASSERT_TRUE(app.wait_for_window());
  ASSERT_TRUE(app.process().wait_for_out(full_header, 5));
  // Removed only once the header shows the watch running; any earlier and the program could report
  // them as not available instead of lost.
  fixture.remove("cpu");
  fixture.remove("memory");
  fixture.remove("io");
  ASSERT_TRUE(app.process().wait_for_out("stallviz: lost /proc/pressure; stopping\n", 6));
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}

// Covering and uncovering the window must bring back exactly the pixels it showed, whether the
// Expose is answered from the snapshot or by a redraw.
TEST(Exposure, CoveredWindowShowsTheSamePixelsAgainInEveryRenderMode) {
  for (const char* mode : {"immediate", "dirty", "retained"}) {
    PsiFixture empty;  // no pressure files: nothing changes between frames
    std::string why;
    // Without the namespace the test still runs, because it compares pixels and needs no pressure
    // values.
    std::string dir = psi_namespace_available(&why) ? empty.path() : "";
    AppSession app({"--render-mode", mode, "--theme", "nord"}, dir);
    ASSERT_TRUE(app.wait_for_window());
    std::vector<std::uint32_t> before = app.x().pixels(app.window(), 0, 0, 960, 680);
    // Two empty reads would compare equal, so the first must hold pixels.
    ASSERT_FALSE(before.empty());

    Display* d = app.x().display();
    // With the window's inside at (21, 21), this hides its columns and rows from 79 up to 579 and
    // 479, and leaves the edges showing.
    Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 500, 400, 0, 0, 0);
    XMapRaised(d, cover);
    // XSync returns once the server has carried out the mapping; the pause after it is for the
    // program, which runs on its own.
    XSync(d, False);
    sleep_seconds(0.2);
    XDestroyWindow(d, cover);
    XSync(d, False);
    sleep_seconds(0.5);

    EXPECT_EQ(app.x().pixels(app.window(), 0, 0, 960, 680), before) << "render mode " << mode;
    app.close_window();
    EXPECT_EQ(app.finish().exit_code, 0);
  }
}

// Every pointer motion redraws; the hundredth frame of the same state equals the first.
TEST(Exposure, RepeatedRedrawsOfTheSameStateGiveIdenticalPixels) {
  PsiFixture empty;
  std::string why;
  std::string dir = psi_namespace_available(&why) ? empty.path() : "";
  AppSession app({"--theme", "github-light"}, dir);
  ASSERT_TRUE(app.wait_for_window());
  // Both pictures must be taken with the pointer at the same place, here (5, 5).
  app.move_pointer(5, 5);
  sleep_seconds(0.3);
  std::vector<std::uint32_t> first = app.x().pixels(app.window(), 0, 0, 960, 680);
  std::vector<std::string> moves;
  // x alternates between 5 and 6. The first step leaves the pointer where it is, the other 99 move
  // it and end on 6, and the return to 5 after the loop makes 100 real moves.
  for (int i = 0; i < 100; ++i) {
    moves.insert(moves.end(), {"mousemove", "--window", std::to_string(app.window()),
                               std::to_string(5 + i % 2), "5"});
  }
  moves.insert(moves.end(), {"mousemove", "--window", std::to_string(app.window()), "5", "5"});
  ASSERT_TRUE(xdotool(moves));
  sleep_seconds(1.0);
  EXPECT_EQ(app.x().pixels(app.window(), 0, 0, 960, 680), first);
  app.close_window();
  EXPECT_EQ(app.finish().exit_code, 0);
}
