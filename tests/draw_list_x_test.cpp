// SPDX-License-Identifier: MIT
// Draw lists on a real X server: what a steady tick, a pointer move and new rows change in the
// widgets' drawings, that no drawing takes GC values from the one before it, and gaps in a
// line series.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "app/main_widgets.h"
#include "app/main_window.h"
#include "app/redraw.h"
#include "app/redraw_memory.h"
#include "app/startup.h"
#include "app/version.h"
#include "frame/frame_state.h"
#include "frame/options.h"
#include "pressure/live_watch.h"
#include "pressure/pressure_source.h"
#include "tests/support/psi_namespace.h"
#include "tests/support/x_client.h"
#include "toolkit/display_context.h"
#include "toolkit/draw_list.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/x_errors.h"

namespace {

std::vector<DrawCommand> changed_commands(const DrawList& before, const DrawList& now) {
  std::vector<DrawCommand> changed;
  for_each_change(before, now, [&](const DrawCommand& c) { changed.push_back(c); });
  return changed;
}

// The place of the first widget of this kind in the window's drawing order.
template <typename Kind>
std::size_t index_of_kind() {
  std::size_t found = main_widget_count;
  for_each_main_widget([&](auto& widget, std::size_t index) {
    if (std::is_same_v<std::decay_t<decltype(widget)>, Kind> && found == main_widget_count)
      found = index;
  });
  return found;
}

// The program's window, flat, sampling fixture files whose values never change.
bool open_steady_window(const PsiFixture& fixture) {
  std::vector<const char*> args = {"stallviz"};
  if (parse_common_options(1, args.data(), "stallviz", stallviz_version, "", {}, {},
                           common_options) != parse_run)
    return false;
  pressure_source.directory = fixture.path();
  display = XOpenDisplay(nullptr);
  if (!display) return false;
  install_x_error_handlers();
  const int screen = DefaultScreen(display);
  create_main_window(screen);
  finish_main_window(screen);
  XEvent event;
  do XNextEvent(display, &event);
  while (event.type != Expose);
  main_pressure.out = std::fopen("/dev/null", "w");
  start_live_watch(main_pressure);
  return true;
}

// Past the 120 samples the graph shows, constant values draw the plot's lines where they were:
// a tick changes the time labels under the plot and the list's rows, not the lines, the grid,
// the legend or the graph's box.
TEST(SteadyTick, ChangesOnlyWhatMoved) {
  PsiFixture fixture;
  fixture.write_typical();
  ASSERT_TRUE(open_steady_window(fixture)) << "no main window on $DISPLAY";
  for (int tick = 0; tick < 131; ++tick) {
    take_live_sample(main_pressure);
    redraw_all();
  }
  const std::size_t g = index_of_kind<GraphWidget>();
  const std::size_t l = index_of_kind<ListView>();
  const std::vector<DrawCommand> in_graph =
      changed_commands(redraw_memory.before[g], redraw_memory.now[g]);
  const std::vector<DrawCommand> in_list =
      changed_commands(redraw_memory.before[l], redraw_memory.now[l]);
  ASSERT_FALSE(in_graph.empty()) << "the time labels move on";
  const int axis_y = graph->y1 + 6 + (graph->y2 - graph->y1) - graph->bottom_margin - 12;
  int polylines = 0;
  for (const DrawCommand& c : redraw_memory.now[g].commands) polylines += c.op == DrawOp::polyline;
  EXPECT_EQ(polylines, 3) << "a line a resource";
  for (const DrawCommand& c : in_graph) {
    EXPECT_TRUE(c.op == DrawOp::text || c.op == DrawOp::lines) << int(c.op);
    EXPECT_GE(c.bounds.top, axis_y - 1) << "at or below the axis, not in the plot";
  }
  ASSERT_FALSE(in_list.empty()) << "the rows move on";
  for (const DrawCommand& c : in_list)
    EXPECT_GE(c.bounds.top, sample_list->y1 + sample_list->header_height) << "below the header";
}

class DrawListX : public ::testing::Test {
 protected:
  void SetUp() override {
    Display* d = client.display();
    context.display = d;
    context.screen = DefaultScreen(d);
    context.window = DefaultRootWindow(d);
    context.gc = DefaultGC(d, context.screen);
    register_style(context, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20},
                   6, 1, "-misc-fixed-medium-r-normal--13-*");
    ASSERT_EQ(context.styles.size(), 1u) << "no core font on the test server";
  }
  void TearDown() override {
    rounded_look = false;
    toolkit_metrics = ToolkitMetrics{};
  }

  template <class Widget>
  Widget make(Drawable on, int x, int y, int width, int height) {
    return Widget(context.display, context.screen, on, context.gc, &context, x, y, width, height);
  }

  Pixmap cleared_pixmap() {
    Display* d = context.display;
    Pixmap p = XCreatePixmap(d, context.window, 400, 80,
                             static_cast<unsigned>(DefaultDepth(d, context.screen)));
    XSetForeground(d, context.gc, 0xffffff);
    XFillRectangle(d, p, context.gc, 0, 0, 400, 80);
    return p;
  }

  std::vector<unsigned long> pixels(Pixmap p) {
    XImage* image = XGetImage(context.display, p, 0, 0, 400, 80, AllPlanes, ZPixmap);
    std::vector<unsigned long> out;
    if (!image) return out;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 400; ++x) out.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return out;
  }

  XClient client;
  DisplayContext context;
};

// A focused entry's frame is 2 px wide; a focused button's frame after it was once drawn that
// wide in the rounded look, taken from the GC. Each now draws as alone, in either order.
TEST_F(DrawListX, NoDrawingTakesTheGcValuesOfTheOneBefore) {
  for (bool rounded : {false, true}) {
    rounded_look = rounded;
    Pixmap frames[2] = {cleared_pixmap(), cleared_pixmap()};
    for (int order = 0; order < 2; ++order) {
      Entry entry = make<Entry>(frames[order], 20, 20, 80, 34);
      Button button = make<Button>(frames[order], 200, 20, 100, 34);
      entry.has_focus = button.has_focus = true;
      if (order == 0) {
        draw(entry);
        draw(button);
      } else {
        draw(button);
        draw(entry);
      }
    }
    EXPECT_EQ(pixels(frames[0]), pixels(frames[1])) << (rounded ? "rounded" : "flat");
    for (Pixmap p : frames) XFreePixmap(context.display, p);
  }
}

// The pointer over the plot adds the crosshair's two lines and its read-out, and changes
// nothing else; moved along it, the vertical line and the read-out move; moved beside the plot
// it takes them away; beside it again it changes nothing.
TEST_F(DrawListX, ThePointerChangesOnlyTheCrosshair) {
  GraphWidget chart = make<GraphWidget>(context.window, 20, 100, 920, 190);
  chart.series.clear();
  chart.x_labels.clear();
  add_series(chart, "cpu", Rgb{200, 30, 30}, std::vector<double>(20, 1.0));
  struct Step {
    int x, y;
    std::size_t changed;
  } steps[] = {{400, 150, 5}, {450, 150, 8}, {30, 150, 5}, {25, 140, 0}};
  DrawList before;
  record(chart, before);
  for (const Step& step : steps) {
    graph_motion(chart, step.x, step.y);
    DrawList now;
    record(chart, now);
    const std::vector<DrawCommand> changed = changed_commands(before, now);
    EXPECT_EQ(changed.size(), step.changed) << step.x << "," << step.y;
    for (const DrawCommand& c : changed)
      EXPECT_TRUE(c.op == DrawOp::lines || c.op == DrawOp::fill || c.op == DrawOp::outline ||
                  c.op == DrawOp::text)
          << int(c.op);
    before = now;
  }
}

TEST_F(DrawListX, RowsAloneChangeNothingAboveThem) {
  ListView list = make<ListView>(context.window, 20, 300, 920, 230);
  DrawList before;
  record(list, before);
  list.rows[3].cells[0] = "changed";
  list.rows.push_back(ListRow{{"new"}});
  list.selected = 2;
  DrawList now;
  record(list, now);
  const std::vector<DrawCommand> changed = changed_commands(before, now);
  ASSERT_FALSE(changed.empty());
  for (const DrawCommand& c : changed) EXPECT_GE(c.bounds.top, list.y1 + list.header_height);
}

// A value that is not finite ends one line and the next finite one starts another; a run of a
// single point draws nothing.
TEST_F(DrawListX, ANonFiniteValueLeavesAGapInTheLine) {
  GraphWidget chart = make<GraphWidget>(context.window, 20, 100, 920, 190);
  chart.series.clear();
  const double gap = std::nan("");
  add_series(chart, "cpu", Rgb{200, 30, 30}, {1, 2, gap, 3, 4, 5, INFINITY, 6, gap, 7, 8});
  DrawList drawing;
  record(chart, drawing);
  std::vector<std::uint32_t> points;
  for (const DrawCommand& c : drawing.commands)
    if (c.op == DrawOp::polyline) points.push_back(c.value_count / 2);
  EXPECT_EQ(points, (std::vector<std::uint32_t>{2, 3, 2}));
}

}  // namespace
