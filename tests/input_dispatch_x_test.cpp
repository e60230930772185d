// SPDX-License-Identifier: MIT
// The dispatch chains in-process against a real X server: the widget fields each event leaves
// behind, and whether it ended in a redraw (a marker painted on the window survives only when
// no redraw followed).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include "app/input_dispatch.h"
#include "app/main_window.h"
#include "app/redraw.h"
#include "app/startup.h"
#include "frame/frame_state.h"
#include "pressure/pressure_source.h"
#include "pressure/sample_history.h"
#include "tests/support/psi_namespace.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/list_view.h"

namespace {

constexpr int marker_x = 955;
constexpr int marker_y = 675;

class DispatchChains : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int screen = DefaultScreen(display);
    common_options.theme = nullptr;
    create_main_window(screen);
    finish_main_window(screen);
    pressure_source.directory = make_temp_dir("dispatch-x");  // empty: nothing to read
    main_pressure.out = std::tmpfile();
    XSync(display, False);
  }

  static void TearDownTestSuite() { rmdir(pressure_source.directory.c_str()); }

  void SetUp() override {
    ASSERT_NE(display, nullptr);
    reset_widgets();
    redraw_all();
  }

  static void reset_widgets() {
    for (Button* b : {refresh_button, stop_button, example_button, selftest_button}) {
      b->has_focus = false;
      b->pressed = false;
    }
    for (CheckButton* c : resource_checks) {
      if (!c) continue;  // no irq series: no IRQ check
      c->has_focus = false;
      c->pressed = false;
    }
    top_entry->has_focus = false;
    top_entry->mouse_selecting = false;
    top_entry->select_all_on_click = false;
    top_entry->text = "20";
    top_entry->caret = top_entry->anchor = 2;
    graph->has_focus = false;
    graph->enabled = true;
    graph->dragging = false;
    graph->hovering = false;
    sample_list->has_focus = false;
    sample_list->rows.assign(6, ListRow{{"1", "2.0", "1.00"}});
    sample_list->selected = 2;
  }

  // Paints a pixel no frame ever has; true afterwards means no redraw covered it.
  static void paint_marker() {
    XSetForeground(display, main_context.gc, 0xff00ff);
    XDrawPoint(display, main_window, main_context.gc, marker_x, marker_y);
    XSync(display, False);
    // The window no longer shows the last frame, so the next pass puts all of it back.
    window_shows_frame = false;
  }
  static bool marker_survived() {
    XSync(display, False);
    XImage* image = XGetImage(display, main_window, marker_x, marker_y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    bool kept = (XGetPixel(image, 0, 0) & 0xffffff) == 0xff00ff;
    XDestroyImage(image);
    return kept;
  }

  static XButtonEvent button_event(int type, int x, int y, unsigned button) {
    XButtonEvent e{};
    e.type = type;
    e.display = display;
    e.window = main_window;
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
  }
  static void press_at(int x, int y, unsigned button = 1) {
    dispatch_press(button_event(ButtonPress, x, y, button));
  }
  static void release_at(int x, int y, unsigned button = 1) {
    dispatch_release(button_event(ButtonRelease, x, y, button));
  }
  static void move_to(int x, int y) {
    XMotionEvent e{};
    e.type = MotionNotify;
    e.display = display;
    e.window = main_window;
    e.x = x;
    e.y = y;
    dispatch_motion(e);
  }
  static void key_press(KeySym keysym) {
    XKeyEvent e{};
    e.type = KeyPress;
    e.display = display;
    e.window = main_window;
    e.keycode = XKeysymToKeycode(display, keysym);
    dispatch_key(e);
  }
};

TEST_F(DispatchChains, EventsNoWidgetTakesCauseNoRedraw) {
  paint_marker();
  press_at(5, 5);                 // outside every widget
  press_at(440, 562, 3);          // not the primary button on a button
  release_at(5, 5, 3);
  release_at(5, 5, 1);            // nothing pressed, selecting or dragging
  key_press(XK_q);                // nothing has focus
  EXPECT_TRUE(marker_survived());
  EXPECT_FALSE(example_button->has_focus);
}

TEST_F(DispatchChains, MotionAlwaysRedrawsAndRecordsTheHoverAnywhere) {
  paint_marker();
  move_to(5, 5);
  EXPECT_FALSE(marker_survived());
  EXPECT_TRUE(graph->hovering);
  EXPECT_EQ(graph->hover_x, 5);
  EXPECT_EQ(graph->hover_y, 5);
}

TEST_F(DispatchChains, ReleaseOutsideAPressedButtonClearsItWithoutActionAndRedraws) {
  press_at(440, 562);
  ASSERT_TRUE(example_button->pressed);
  ASSERT_TRUE(example_button->has_focus);
  paint_marker();
  release_at(440, 640);
  EXPECT_FALSE(example_button->pressed);
  EXPECT_TRUE(example_button->has_focus);
  EXPECT_FALSE(marker_survived());
  EXPECT_EQ(pressure_state.sample_count, 0);  // "Show example data" did not run
}

TEST_F(DispatchChains, WheelOverADisabledGraphFallsThroughToTheList) {
  graph->enabled = false;
  graph->view_count = 0;
  paint_marker();
  press_at(480, 200, 4);
  EXPECT_FALSE(graph->has_focus);
  EXPECT_EQ(graph->view_count, 0);
  EXPECT_FALSE(sample_list->has_focus);
  EXPECT_TRUE(marker_survived());
}

TEST_F(DispatchChains, OtherButtonsFocusTheGraphAndReachTheList) {
  paint_marker();
  press_at(480, 200, 3);
  EXPECT_TRUE(graph->has_focus);
  EXPECT_FALSE(graph->dragging);
  EXPECT_TRUE(marker_survived());  // the list ignores a press outside it
}

TEST_F(DispatchChains, GraphDragLivesUntilTheNextPrimaryRelease) {
  press_at(480, 200);
  ASSERT_TRUE(graph->dragging);
  EXPECT_EQ(graph->drag_x, 480);
  paint_marker();
  release_at(480, 200, 3);
  EXPECT_TRUE(graph->dragging);
  EXPECT_TRUE(marker_survived());
  release_at(700, 400);
  EXPECT_FALSE(graph->dragging);
  EXPECT_FALSE(marker_survived());
}

TEST_F(DispatchChains, EntryPressPlacesTheCaretAndStartsSelecting) {
  // Flat look: text at 78, 7 px per character in the label font.
  int between = 78 + prefix_width(*top_entry, 1);
  press_at(between, 562);
  EXPECT_TRUE(top_entry->has_focus);
  EXPECT_TRUE(top_entry->caret_shown);
  EXPECT_TRUE(top_entry->mouse_selecting);
  EXPECT_EQ(top_entry->caret, 1);
  EXPECT_EQ(top_entry->anchor, 1);

  graph->hovering = false;
  move_to(129, 562);  // selecting: the caret follows, the graph's hover does not
  EXPECT_EQ(top_entry->caret, 2);
  EXPECT_EQ(top_entry->anchor, 1);
  EXPECT_FALSE(graph->hovering);

  paint_marker();
  release_at(129, 562);
  EXPECT_FALSE(top_entry->mouse_selecting);
  EXPECT_FALSE(marker_survived());
}

TEST_F(DispatchChains, EntrySelectAllOnClickSelectsTheWholeText) {
  top_entry->select_all_on_click = true;
  press_at(100, 562);
  EXPECT_EQ(top_entry->anchor, 0);
  EXPECT_EQ(top_entry->caret, 2);
}

TEST_F(DispatchChains, WithTheGraphFocusedLeftAndRightStayWithTheGraph) {
  sample_list->has_focus = true;
  graph->has_focus = true;
  key_press(XK_Right);
  key_press(XK_Left);
  EXPECT_EQ(sample_list->selected, 2);
  key_press(XK_Down);
  EXPECT_EQ(sample_list->selected, 3);
  graph->has_focus = false;
  key_press(XK_Right);
  EXPECT_EQ(sample_list->selected, 4);
}

// The list had six stand-in rows; the refresh rebuilds it from the empty history.
TEST_F(DispatchChains, ACaretKeyInTheEntryRefreshesTheListAtOnce) {
  top_entry->has_focus = true;
  key_press(XK_Home);
  EXPECT_EQ(top_entry->caret, 0);
  EXPECT_TRUE(sample_list->rows.empty());
}

TEST_F(DispatchChains, SpaceGoesToTheFirstFocusedButtonOnly) {
  stop_button->has_focus = true;
  selftest_button->has_focus = true;
  int stops = 0;
  int selftests = 0;
  auto stop_action = stop_button->on_click;
  auto selftest_action = selftest_button->on_click;
  stop_button->on_click = [&] { ++stops; };
  selftest_button->on_click = [&] { ++selftests; };
  paint_marker();
  key_press(XK_space);
  stop_button->on_click = stop_action;
  selftest_button->on_click = selftest_action;
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(selftests, 0);
  EXPECT_FALSE(marker_survived());
}

}  // namespace
