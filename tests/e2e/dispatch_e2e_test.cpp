// SPDX-License-Identifier: MIT
// The real program's input routing seen from outside: keys, clicks, wheel and drags sent with
// xdotool, checked through the window's pixels and the pressure log on standard output.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

const char* const full_header =
    "   t(s)          cpu       memory           io   (avg10 some-stall %)\n";
const char* const example_done = "example: ok (8 samples, synthetic PSI sequence)\n";

// Colours of the built-in light look.
constexpr std::uint32_t white = 0xffffff;
constexpr std::uint32_t button_face = 0xe1e1e1;
constexpr std::uint32_t frame_ink = 0x3c3c3c;
constexpr std::uint32_t placeholder_ink = 0x969696;

struct Area {
  int x, y, width, height;
};
const Area graph_area{20, 100, 920, 190};
const Area legend_area{76, 104, 200, 54};
const Area status_area{20, 40, 920, 26};
const Area entry_inside{72, 547, 57, 31};

// Report rows start 22 px below the list's top and are 18 px tall; each ends in a grid line.
int row_middle(int row) { return 322 + 18 * row + 9; }
int row_grid_line(int row) { return 340 + 18 * row; }

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

// Polls until the condition holds or the time is up; the last check decides.
bool eventually(const std::function<bool()>& condition, double timeout_seconds = 5) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

class Dispatch : public ::testing::Test {
 protected:
  virtual std::vector<std::string> arguments() const { return {}; }
  void SetUp() override {
    std::string why;
    if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
    fixture.write_typical();
    app = std::make_unique<AppSession>(arguments(), fixture.path(),
                                       std::vector<std::pair<std::string, std::string>>{
                                           {"MARIGOLD_THEME", ""}});
    ASSERT_TRUE(app->wait_for_window());
    ASSERT_TRUE(out_eventually(full_header, 1)) << out();
  }
  void TearDown() override {
    if (!app) return;
    app->close_window();
    EXPECT_EQ(app->finish().exit_code, 0);
  }

  const std::string& out() { return app->process().out(); }
  bool out_eventually(const std::string& needle, std::size_t times) {
    return eventually([&] {
      app->process().pump(0.02);
      return count_of(out(), needle) >= times;
    });
  }
  Pixels shot(const Area& a) { return app->x().pixels(app->window(), a.x, a.y, a.width, a.height); }
  std::uint32_t pixel(int x, int y) { return app->x().pixel(app->window(), x, y); }
  bool pixel_becomes(int x, int y, std::uint32_t colour) {
    return eventually([&] { return pixel(x, y) == colour; });
  }
  bool area_becomes(const Area& a, const Pixels& expected) {
    return eventually([&] { return shot(a) == expected; });
  }
  bool area_leaves(const Area& a, const Pixels& before) {
    return eventually([&] {
      Pixels now = shot(a);
      return !now.empty() && now != before;
    });
  }
  void click(Point p, int button = 1) { app->click(p.x, p.y, button); }
  void key(const std::string& name) { app->key(name); }
  void pointer_down_at(int x, int y) {
    app->move_pointer(x, y);
    xdotool({"mousedown", "1"});
  }
  void pointer_up_at(int x, int y) {
    app->move_pointer(x, y);
    xdotool({"mouseup", "1"});
  }
  int list_rows_shown() {
    int rows = 0;
    while (rows < 12 && pixel(900, row_grid_line(rows)) == list_grid) ++rows;
    return rows;
  }
  bool list_rows_become(int n) {
    return eventually([&] { return list_rows_shown() == n; });
  }
  void show_example_data() {
    click(centre_of_example());
    ASSERT_TRUE(out_eventually(example_done, 1)) << out();
    // Eight rows, the first one selected: the list's own grid and selection colours.
    list_grid = pixel(900, row_grid_line(0));
    list_selection = pixel(900, row_middle(0));
    ASSERT_TRUE(list_rows_become(8));
  }
  // A click whose output marks that every earlier event has been handled.
  void settle() {
    std::size_t before = count_of(out(), "SELFTEST OK\n");
    click(centre_of_selftest());
    ASSERT_TRUE(out_eventually("SELFTEST OK\n", before + 1));
  }

  PsiFixture fixture;
  std::unique_ptr<AppSession> app;
  std::uint32_t list_grid = 0xd7d7d7;
  std::uint32_t list_selection = 0xb4cdf0;
};

// The same program with a theme, so the rounded look and its wider entry padding are on.
class ThemedDispatch : public Dispatch {
 protected:
  std::vector<std::string> arguments() const override { return {"--theme", "nord"}; }
};

// The rightmost x in the area where anything but the white background is drawn, or -1.
int rightmost_ink(const Pixels& p, const Area& a) {
  int right = -1;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (p[static_cast<std::size_t>(y * a.width + x)] != white && x + a.x > right)
        right = x + a.x;
  return right;
}

int text_width_in_label_font(const std::string& text) {
  XClient probe;
  XFontStruct* font = XLoadQueryFont(probe.display(), "-misc-fixed-medium-r-normal--13-*");
  if (!font) return -1;
  int w = XTextWidth(font, text.data(), static_cast<int>(text.size()));
  XFreeFont(probe.display(), font);
  return w;
}

}  // namespace

// ---- layout

TEST_F(Dispatch, ControlsSitAtTheirRectanglesAndNothingIsDrawnPastTheLayout) {
  struct Face {
    int x1, x2;
  } buttons[] = {{150, 250}, {260, 340}, {350, 530}, {540, 705}};
  for (const Face& b : buttons) {
    EXPECT_EQ(pixel(b.x1 + 5, 549), button_face) << b.x1;
    EXPECT_EQ(pixel(b.x2 - 5, 575), button_face) << b.x1;
    EXPECT_EQ(pixel(b.x1 - 3, 562), white) << b.x1;
    EXPECT_EQ(pixel(b.x2 + 3, 562), white) << b.x1;
  }
  for (int check_x : {715, 790, 870}) {
    int x = check_x + 9;
    EXPECT_EQ(pixel(x, 553), white) << check_x;
    EXPECT_EQ(pixel(x, 554), frame_ink) << check_x;
    EXPECT_EQ(pixel(x, 569), frame_ink) << check_x;
    EXPECT_EQ(pixel(x, 570), white) << check_x;
  }
  Pixels right_strip = app->x().pixels(app->window(), 946, 0, 14, 680);
  Pixels bottom_strip = app->x().pixels(app->window(), 0, 629, 960, 51);
  ASSERT_FALSE(right_strip.empty());
  ASSERT_FALSE(bottom_strip.empty());
  for (std::uint32_t p : right_strip) ASSERT_EQ(p, white);
  for (std::uint32_t p : bottom_strip) ASSERT_EQ(p, white);
}

TEST_F(Dispatch, IoCheckButtonReachesExactlyToX945) {
  const std::string without_io = "   t(s)          cpu       memory   (avg10 some-stall %)\n";
  app->click(946, 562);  // just outside: nothing
  app->click(945, 562);  // the last column inside: IO off
  ASSERT_TRUE(out_eventually(without_io, 1)) << out();
  app->click(945, 562);
  ASSERT_TRUE(out_eventually(full_header, 2)) << out();
  EXPECT_EQ(count_of(out(), without_io), 1u) << out();
}

TEST_F(Dispatch, TopEntryShowsTwentyAndNoPlaceholderWhenEmptied) {
  Pixels inside = shot(entry_inside);
  int ink = 0;
  for (std::uint32_t p : inside) ink += p != white;
  EXPECT_GT(ink, 10);  // "20"
  click({100, 562});
  key("End");
  key("BackSpace");
  key("BackSpace");
  settle();
  for (std::uint32_t p : shot(entry_inside)) ASSERT_NE(p, placeholder_ink);
}

// ---- keys

TEST_F(Dispatch, TypingIntoTopEntryRefreshesTheListAtOnce) {
  show_example_data();
  click({100, 562});
  key("End");
  key("BackSpace");
  key("BackSpace");
  key("5");
  EXPECT_TRUE(list_rows_become(5)) << list_rows_shown();
  key("BackSpace");
  key("3");
  EXPECT_TRUE(list_rows_become(3)) << list_rows_shown();
}

// In the flat look the entry's text starts 8 px in: "20" begins at x 78.
TEST_F(Dispatch, ClickBetweenCharactersPutsTheCaretThere) {
  show_example_data();
  int between = 78 + text_width_in_label_font("2");
  app->click(between, 562);
  key("BackSpace");  // "0": one row
  EXPECT_TRUE(list_rows_become(1)) << list_rows_shown();
}

TEST_F(Dispatch, DragAcrossTheEntrySelectsAndReleaseEndsTheSelecting) {
  show_example_data();
  pointer_down_at(72, 562);
  app->move_pointer(100, 562);
  pointer_up_at(128, 562);
  app->move_pointer(72, 562);  // after the release the selection stays 0..2
  key("7");
  EXPECT_TRUE(list_rows_become(7)) << list_rows_shown();
}

TEST_F(Dispatch, DragPastTheEntryEdgeSelectsAScrolledTextToItsEnd) {
  show_example_data();
  click({100, 562});
  key("End");
  for (const char* digit : {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}) key(digit);
  key("Home");  // the text is wider than the entry; the view scrolls back to its start
  pointer_down_at(72, 562);
  app->move_pointer(200, 562);
  app->move_pointer(400, 562);
  pointer_up_at(400, 562);
  key("2");
  EXPECT_TRUE(list_rows_become(2)) << list_rows_shown();
}

TEST_F(ThemedDispatch, DragAcrossTheEntrySelectsAndTypingReplacesIt) {
  show_example_data();
  pointer_down_at(72, 562);
  app->move_pointer(100, 562);
  pointer_up_at(128, 562);
  key("4");
  EXPECT_TRUE(list_rows_become(4)) << list_rows_shown();
  key("BackSpace");
  key("6");
  EXPECT_TRUE(list_rows_become(6)) << list_rows_shown();
}

TEST_F(ThemedDispatch, ArrowKeysMoveTheListSelection) {
  show_example_data();
  click({900, row_middle(4)});
  ASSERT_TRUE(pixel_becomes(900, row_middle(4), list_selection));
  key("Down");
  ASSERT_TRUE(pixel_becomes(900, row_middle(5), list_selection));
  EXPECT_NE(pixel(900, row_middle(4)), list_selection);
}

TEST_F(Dispatch, SpaceTypedIntoEntryAlsoActivatesFocusedRefresh) {
  click(centre_of_refresh());
  ASSERT_TRUE(out_eventually(full_header, 2)) << out();
  click({100, 562});
  key("space");
  EXPECT_TRUE(out_eventually(full_header, 3)) << out();
}

TEST_F(Dispatch, SpaceWithRefreshAndStopFocusedActivatesRefreshOnly) {
  click(centre_of_refresh());
  ASSERT_TRUE(out_eventually(full_header, 2)) << out();
  click(centre_of_stop());
  ASSERT_TRUE(out_eventually("stallviz: stopped after ", 1)) << out();
  key("space");
  ASSERT_TRUE(out_eventually(full_header, 3)) << out();
  settle();
  EXPECT_EQ(count_of(out(), "stallviz: stopped after "), 1u) << out();
}

TEST_F(Dispatch, SpaceTogglesAFocusedCheckButton) {
  const std::string without_cpu = "   t(s)       memory           io   (avg10 some-stall %)\n";
  click(centre_of_check(0));
  ASSERT_TRUE(out_eventually(without_cpu, 1)) << out();
  key("space");
  ASSERT_TRUE(out_eventually(full_header, 2)) << out();
  key("Return");
  EXPECT_TRUE(out_eventually(without_cpu, 2)) << out();
}

TEST_F(Dispatch, ArrowKeysMoveTheListSelectionButLeftRightGoToAFocusedGraph) {
  show_example_data();
  click({900, row_middle(2)});
  ASSERT_TRUE(pixel_becomes(900, row_middle(2), list_selection));
  EXPECT_EQ(pixel(900, row_middle(0)), white);
  key("Down");
  ASSERT_TRUE(pixel_becomes(900, row_middle(3), list_selection));
  EXPECT_EQ(pixel(900, row_middle(2)), white);
  key("Up");
  key("Up");
  ASSERT_TRUE(pixel_becomes(900, row_middle(1), list_selection));

  click({30, 200}, 4);  // the wheel focuses the graph
  key("Right");
  key("Left");
  key("Down");  // Up and Down still reach the list
  ASSERT_TRUE(pixel_becomes(900, row_middle(2), list_selection));
  EXPECT_EQ(pixel(900, row_middle(1)), white);
  EXPECT_EQ(pixel(900, row_middle(3)), white);
}

// ---- pointer

TEST_F(Dispatch, ReleaseOutsidePressedButtonCancelsTheClick) {
  ASSERT_EQ(pixel(355, 549), button_face);
  pointer_down_at(440, 562);
  ASSERT_TRUE(eventually([&] { return pixel(355, 549) != button_face; }));  // the pressed look
  pointer_up_at(440, 640);
  EXPECT_TRUE(pixel_becomes(355, 549, button_face));
  settle();
  EXPECT_EQ(count_of(out(), example_done), 0u) << out();
}

TEST_F(Dispatch, WheelDragAndKeysChangeTheGraphViewAndResetRestoresIt) {
  show_example_data();
  // The pointer rests in the graph's left margin, so no crosshair is drawn.
  app->move_pointer(30, 200);
  settle();
  Pixels all = shot(graph_area);
  Pixels legend = shot(legend_area);

  click({30, 200}, 4);  // zoomed in about the left end
  ASSERT_TRUE(area_leaves(graph_area, all));
  EXPECT_EQ(shot(legend_area), legend);  // the legend keeps the latest values
  Pixels zoomed = shot(graph_area);
  key("Right");  // a tenth of the visible points later
  ASSERT_TRUE(area_leaves(graph_area, zoomed));
  key("Left");
  ASSERT_TRUE(area_becomes(graph_area, zoomed));
  pointer_down_at(200, 200);
  app->move_pointer(30, 200);
  pointer_up_at(30, 200);
  ASSERT_TRUE(area_leaves(graph_area, zoomed));  // dragged toward the end
  key("r");
  ASSERT_TRUE(area_becomes(graph_area, all));

  click({30, 200}, 5);  // zooming out past all points shows all points
  settle();
  EXPECT_EQ(shot(graph_area), all);

  key("plus");
  ASSERT_TRUE(area_leaves(graph_area, all));
  key("Home");
  ASSERT_TRUE(area_becomes(graph_area, all));
  key("minus");
  settle();
  EXPECT_EQ(shot(graph_area), all);
}

TEST_F(Dispatch, OtherPointerButtonsOnlyFocusTheGraph) {
  show_example_data();
  app->move_pointer(30, 200);
  settle();
  Pixels all = shot(graph_area);
  click(centre_of_example(), 3);  // not the primary button: no report
  click({30, 200}, 3);            // focuses the graph, changes nothing else
  settle();
  EXPECT_EQ(count_of(out(), example_done), 1u);
  EXPECT_EQ(shot(graph_area), all);
  key("plus");
  EXPECT_TRUE(area_leaves(graph_area, all));
}

// ---- resource selection

// With the watch stopped no tick can overwrite the status line while it is read.
TEST_F(Dispatch, UntickingAllResourcesSaysSoInTheStatusLine) {
  click(centre_of_stop());
  ASSERT_TRUE(out_eventually("stallviz: stopped after ", 1)) << out();
  for (int r = 0; r < 3; ++r) click(centre_of_check(r));
  const std::string status = "no resources selected -- tick CPU, MEM or IO";
  int width = text_width_in_label_font(status);
  ASSERT_GT(width, 0);
  // Ink ends within one character of where that text ends.
  EXPECT_TRUE(eventually([&] {
    int right = rightmost_ink(shot(status_area), status_area);
    return right > 20 + width - 8 && right < 20 + width + 6;
  })) << rightmost_ink(shot(status_area), status_area) << " vs " << 20 + width;
}

TEST_F(Dispatch, UntickingAllWhileWatchingStopsAtTheNextTickAndTickingOneRestoresTheGraph) {
  Pixels with_all = shot(graph_area);
  for (int r = 0; r < 3; ++r) click(centre_of_check(r));
  ASSERT_TRUE(out_eventually("stallviz: lost /proc/pressure; stopping\n", 1)) << out();
  settle();
  Pixels with_none = shot(graph_area);
  EXPECT_NE(with_none, with_all);
  click(centre_of_check(0));
  EXPECT_TRUE(area_leaves(graph_area, with_none));
}
