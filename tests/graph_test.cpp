// SPDX-License-Identifier: MIT
// Graph model without a display: ticks, ranges, the view window, key and pointer reactions,
// and the demonstration content.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "toolkit/display_context.h"
#include "toolkit/widgets/graph.h"

namespace {

// The program's graph rectangle: plot from x 76, 856 pixels wide with the 56-pixel margin.
GraphWidget empty_graph(DisplayContext& context) {
  // The constructor fills the graph with the demonstration series and time labels, so both lists
  // are cleared here. Otherwise point counts, ranges and zoom limits would include 48 points the
  // test never added.
  GraphWidget graph(nullptr, 0, 0, nullptr, &context, 20, 100, 920, 190);
  graph.series.clear();
  graph.x_labels.clear();
  return graph;
}

// The values are all 1.0, because the view tests depend on how many points there are and not on
// their height. The view fields keep their initial 0, and a view_count of 0 means all points are
// shown.
GraphWidget graph_with_points(DisplayContext& context, int count) {
  GraphWidget graph = empty_graph(context);
  add_series(graph, "s", Rgb{1, 2, 3}, std::vector<double>(static_cast<std::size_t>(count), 1.0));
  return graph;
}

// The arguments of one on_view_changed call, kept so that a test can check both how often the
// callback ran and what it was told.
struct ViewCall {
  double start;
  double count;
};

// The callback holds a reference to the vector, so the vector must still exist whenever the
// graph's view changes.
void record_views(GraphWidget& graph, std::vector<ViewCall>& calls) {
  graph.on_view_changed = [&calls](double start, double count) {
    calls.push_back({start, count});
  };
}

// Pixel positions add the truncated offset to integer coordinates: the result must be the one
// std::trunc gives, bit for bit, at every magnitude and for the odd values.
TEST(GraphModel, PixelTruncationMatchesStdTrunc) {
  // The values sit where truncation is easily got wrong: either side of zero, and around 2 to the
  // 52nd, from which point a double has no fraction bits left. 0x1p52 - 0.5 is the largest double
  // that still has a fraction.
  const double values[] = {0.0,      -0.0,     0.3,          -0.3,         2.9999999,
                           -2.5,     1e15,     -1e15 - 0.5,  0x1p52 - 0.5, 0x1p52,
                           0x1p53,   -0x1p60,  1e300,        5e-324,       -5e-324,
                           HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (double v : values) {
    for (int base : {0, -7, 120}) {
      // The sums are compared, not the bare truncations, so the sign of a zero result cannot
      // matter: -0.3 truncates to -0.0, and 0 + -0.0 is +0.0 either way.
      const double ours = base + trunc_for_pixel(v);
      const double reference = base + std::trunc(v);
      // memcmp is stricter than ==, which treats 0.0 and -0.0 as equal. NaN needs its own branch
      // because two NaNs may differ in their bits.
      EXPECT_TRUE(std::memcmp(&ours, &reference, sizeof ours) == 0 ||
                  (std::isnan(ours) && std::isnan(reference)))
          << v << " + " << base;
    }
  }
}

TEST(GraphModel, FormatTickDropsTrailingZerosAndPoint) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{2.5, "2.5"}, {3, "3"},       {0.05, "0.05"},  {20, "20"}, {0.001, "0"},
               {-0.001, "-0"}, {100, "100"}, {-1.25, "-1.25"}, {0.2, "0.2"}};
  // Two decimals are kept at most: 0.05 survives, while 0.001 rounds to "0" and -0.001 keeps its
  // sign as "-0". Zeros before the point must stay, so 20 and 100 are not shortened.
  for (const Case& c : cases) EXPECT_EQ(format_tick(c.value), c.text) << c.value;
}

TEST(GraphModel, NiceStepPicksOneTwoFiveTimesAPowerOfTen) {
  struct Case {
    double raw;
    double step;
  } cases[] = {{1.0 / 6, 0.2}, {1, 1},     {1.49, 1},   {1.5, 2},     {3.49, 2},
               {3.5, 5},       {7.49, 5},  {7.5, 10},   {0.03, 0.02}, {40, 50}};
  // The raw step is scaled to a leading number between 1 and 10, and the cases pin the switches at
  // 1.5, 3.5 and 7.5. For example, 40 is 4 times 10, which lies between 3.5 and 7.5 and gives 5
  // times 10 = 50; 0.03 is 3 times 0.01 and gives 0.02.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(nice_step(c.raw), c.step) << c.raw;
}

TEST(GraphModel, FlatSeriesRangeStaysJustAroundTheValue) {
  DisplayContext context;
  GraphWidget graph = empty_graph(context);
  add_series(graph, "flat", Rgb{}, {2.0, 2.0, 2.0});
  YRange range = y_range(graph);
  // The margin proportional to the data's span is zero for equal values, so the fixed 1e-9 on
  // either side is all that keeps lo below hi.
  EXPECT_NEAR(range.lo, 2.0 - 1e-9, 1e-13);
  EXPECT_NEAR(range.hi, 2.0 + 1e-9, 1e-13);
  EXPECT_LT(range.lo, range.hi);
}

TEST(GraphModel, RangeCoversCandleExtremesWithMargin) {
  DisplayContext context;
  GraphWidget graph = empty_graph(context);
  GraphSeries candles;
  candles.kind = SeriesKind::candlesticks;
  // The extremes come from different candles: the low of 0 from the first and the high of 100 from
  // the second. The opens and closes lie between 9 and 11, so a range built from them would cut
  // the wicks off.
  candles.candles = {{10, 12, 0, 11}, {11, 100, 5, 9}};
  graph.series.push_back(candles);
  YRange range = y_range(graph);
  // The span is 100 - 0, and 6 percent of it is added at both ends, plus the fixed 1e-9: about -6
  // to 106.
  EXPECT_NEAR(range.lo, 0 - 6 - 1e-9, 1e-9);
  EXPECT_NEAR(range.hi, 100 + 6 + 1e-9, 1e-9);
}

TEST(GraphModel, RangeOfAViewBeyondTheLastPointIsZeroToOne) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 10);
  // With 10 points and a start of 20 no point is in view, so there is no minimum or maximum to
  // take. The fallback is exactly 0 to 1, without a margin.
  graph.view_start = 20;
  YRange range = y_range(graph);
  EXPECT_EQ(range.lo, 0);
  EXPECT_EQ(range.hi, 1);
}

TEST(GraphModel, FixedRangeIgnoresTheData) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 10);
  // With auto_range off, y_min and y_max are returned as they are, with no margin added, although
  // the data is flat at 1.0.
  graph.auto_range = false;
  graph.y_min = -3;
  graph.y_max = 7;
  YRange range = y_range(graph);
  EXPECT_EQ(range.lo, -3);
  EXPECT_EQ(range.hi, 7);
}

TEST(GraphModel, ViewCountOutsideThePointsMeansAllPoints) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 40);
  graph.series[0].candles.resize(50);  // both lists count, whatever the kind
  EXPECT_EQ(point_count(graph), 50);
  // Zero, a negative count and one more than the 50 points all fall back to the whole series.
  for (double count : {0.0, -1.0, 51.0}) {
    graph.view_count = count;
    EXPECT_EQ(visible_count(graph), 50) << count;
  }
  // A view may hold a fractional number of points; 12.5 is not rounded, and the slot width becomes
  // 856 / 12.5 = 68.48 pixels.
  graph.view_count = 12.5;
  EXPECT_EQ(visible_count(graph), 12.5);
  EXPECT_EQ(plot_width(graph), 856);
  EXPECT_DOUBLE_EQ(x_step(graph), 856 / 12.5);
}

TEST(GraphModel, ZoomInAboutTheMiddleKeepsTheCentre) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  std::vector<ViewCall> calls;
  record_views(graph, calls);
  // The untouched view counts as 120 points, and 120 * 0.8 = 96. Of the 24 points dropped, the
  // anchor 0.5 takes half from the left, so the start moves to 12. The callback runs once, with
  // the final values.
  zoom(graph, 0.8, 0.5);
  EXPECT_DOUBLE_EQ(graph.view_count, 96);
  EXPECT_DOUBLE_EQ(graph.view_start, 12);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_DOUBLE_EQ(calls[0].start, 12);
  EXPECT_DOUBLE_EQ(calls[0].count, 96);
}

TEST(GraphModel, ZoomNeverShowsFewerThanFivePoints) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 3);
  // 3 * 0.8 = 2.4 is raised to the minimum of 5, which is more than the series holds. view_count
  // keeps the 5, while visible_count treats it as out of range and reports all 3 points.
  zoom(graph, 0.8, 0.5);
  EXPECT_EQ(graph.view_count, 5);
  EXPECT_EQ(visible_count(graph), 3);
  EXPECT_EQ(graph.view_start, 0);
}

TEST(GraphModel, ZoomOutAtFullViewStaysAtFullView) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  // 120 * 1.25 = 150 is cut back to the 120 points there are. Even with the anchor at the right
  // edge the start must not go below 0.
  zoom(graph, 1.25, 1.0);
  EXPECT_EQ(graph.view_count, 120);
  EXPECT_EQ(graph.view_start, 0);
}

TEST(GraphModel, ZoomWithoutPointsDoesNothing) {
  DisplayContext context;
  GraphWidget graph = empty_graph(context);
  // A series without values and a graph without series are separate ways to have no points.
  // Neither may touch the view fields or run the callback.
  add_series(graph, "empty", Rgb{}, {});
  std::vector<ViewCall> calls;
  record_views(graph, calls);
  zoom(graph, 0.8, 0.5);
  graph.series.clear();
  zoom(graph, 0.8, 0.5);
  EXPECT_EQ(graph.view_count, 0);
  EXPECT_EQ(graph.view_start, 0);
  EXPECT_TRUE(calls.empty());
}

TEST(GraphModel, KeysPanWithinTheData) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  std::vector<ViewCall> calls;
  record_views(graph, calls);
  // The key is reported as taken even when the view cannot move, and the callback still runs: the
  // five presses in this test give five calls.
  EXPECT_TRUE(graph_key(graph, XK_Right));
  EXPECT_EQ(graph.view_start, 0) << "all points visible";
  EXPECT_TRUE(graph_key(graph, XK_Left));
  EXPECT_EQ(graph.view_start, 0);
  // Each press pans by a tenth of the visible points, here 10. With 100 of 120 points visible the
  // largest start is 120 - 100 = 20.
  graph.view_count = 100;
  EXPECT_TRUE(graph_key(graph, XK_Right));
  EXPECT_DOUBLE_EQ(graph.view_start, 10);
  EXPECT_TRUE(graph_key(graph, XK_Right));
  EXPECT_DOUBLE_EQ(graph.view_start, 20) << "held at the last full view";
  EXPECT_TRUE(graph_key(graph, XK_Left));
  EXPECT_DOUBLE_EQ(graph.view_start, 10);
  EXPECT_EQ(calls.size(), 5u);
}

TEST(GraphModel, KeysZoomAndReset) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  std::vector<ViewCall> calls;
  record_views(graph, calls);
  for (KeySym zoom_in : {KeySym{XK_plus}, KeySym{XK_equal}}) {
    reset_view(graph);
    EXPECT_TRUE(graph_key(graph, zoom_in));
    EXPECT_DOUBLE_EQ(graph.view_count, 96);
  }
  // The two zoom factors undo each other: 96 * 1.25 = 120.
  EXPECT_TRUE(graph_key(graph, XK_minus));
  EXPECT_DOUBLE_EQ(graph.view_count, 120);
  for (KeySym reset : {KeySym{XK_r}, KeySym{XK_R}, KeySym{XK_Home}}) {
    // The view is moved away first so that the reset has something to undo. It writes the real
    // count of 120, not the 0 that also stands for all points, and runs the callback once per key.
    graph.view_start = 7;
    graph.view_count = 30;
    calls.clear();
    EXPECT_TRUE(graph_key(graph, reset));
    EXPECT_EQ(graph.view_start, 0);
    EXPECT_EQ(graph.view_count, 120);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].count, 120);
  }
}

TEST(GraphModel, OtherKeysAreNotTaken) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  graph.view_count = 50;
  graph.view_start = 5;
  // The keypad's plus is among the keys left alone, although the ordinary plus zooms in. A key
  // that is not taken must leave the view as it was.
  for (KeySym other :
       std::initializer_list<KeySym>{XK_Up, XK_Down, XK_Return, XK_space, XK_a, XK_KP_Add}) {
    EXPECT_FALSE(graph_key(graph, other)) << other;
  }
  EXPECT_EQ(graph.view_count, 50);
  EXPECT_EQ(graph.view_start, 5);
}

TEST(GraphModel, PressAnchorIsTheFractionOfThePlotWidth) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 10);
  // The fraction is taken from the plot's left edge at 76: (504 - 76) / 856 = 0.5. Positions in
  // the left margin are held at 0, and those past 932 at 1.
  struct Case {
    int x;
    double anchor;
  } cases[] = {{76, 0}, {50, 0}, {20, 0}, {504, 0.5}, {932, 1}, {935, 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(press_anchor(graph, c.x), c.anchor) << c.x;
  // The width is now 60 - 56 - 8 = -4, so the fraction has no meaning and 0 is expected in its
  // place.
  graph.x2 = graph.x1 + 60;  // no plot width left
  EXPECT_EQ(press_anchor(graph, 80), 0);
}

TEST(GraphModel, WheelZoomsAboutThePointer) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  // Button 4 zooms in and button 5 zooms out. At x 76 the anchor is 0, so all 24 dropped points
  // leave on the right and the start stays at 0.
  graph_press(graph, 76, 150, 4);
  EXPECT_TRUE(graph.has_focus);
  EXPECT_DOUBLE_EQ(graph.view_count, 96);
  EXPECT_DOUBLE_EQ(graph.view_start, 0) << "anchored at the left edge";
  graph_press(graph, 932, 150, 5);
  EXPECT_DOUBLE_EQ(graph.view_count, 120);
  EXPECT_FALSE(graph.dragging);
}

TEST(GraphModel, OtherButtonsOnlyFocus) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  graph_press(graph, 300, 150, 3);
  EXPECT_TRUE(graph.has_focus);
  EXPECT_FALSE(graph.dragging);
  // Still the initial 0, which shows that the press did not write the view at all.
  EXPECT_EQ(graph.view_count, 0);
}

TEST(GraphModel, DragPansByPixelsPerPointAndClamps) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  graph.view_count = 107;  // 856 / 107 = 8 pixels per point
  graph.view_start = 5;
  std::vector<ViewCall> calls;
  record_views(graph, calls);
  graph_press(graph, 500, 150, 1);
  EXPECT_TRUE(graph.dragging);
  // 16 pixels to the left at 8 pixels per point is 2 points, so the start goes from 5 to 7.
  graph_motion(graph, 484, 160);
  EXPECT_DOUBLE_EQ(graph.view_start, 7) << "dragging left shows later points";
  EXPECT_TRUE(graph.hovering);
  EXPECT_EQ(graph.hover_x, 484);
  EXPECT_EQ(graph.hover_y, 160);
  // The pointer is now 400 pixels, or 50 points, left of the press; the start is held at 120 - 107
  // = 13. The move to 900 is held at 0 in the same way.
  graph_motion(graph, 100, 160);
  EXPECT_DOUBLE_EQ(graph.view_start, 13);
  graph_motion(graph, 900, 160);
  EXPECT_DOUBLE_EQ(graph.view_start, 0);
  EXPECT_EQ(calls.size(), 3u);
  // Releasing another button must not end a drag begun with button 1. Once button 1 is up, motion
  // no longer pans or runs the callback.
  graph_release(graph, 3);
  EXPECT_TRUE(graph.dragging);
  graph_release(graph, 1);
  EXPECT_FALSE(graph.dragging);
  graph_motion(graph, 400, 160);
  EXPECT_DOUBLE_EQ(graph.view_start, 0);
  EXPECT_EQ(calls.size(), 3u);
}

TEST(GraphModel, DragOnAPlotWithoutWidthKeepsAFiniteView) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  graph.x2 = graph.x1 + graph.left_margin + 8;  // plot width 0
  graph.view_count = 50;
  graph.view_start = 4;
  graph_press(graph, 30, 150, 1);
  // No movement over a zero slot width would be 0 / 0, a NaN that would then stay in view_start.
  // The start must remain 4.
  graph_motion(graph, 30, 150);
  EXPECT_EQ(graph.view_start, 4);
  // With no width, even 10 pixels count as endlessly many points, so the start lands on the limit
  // 120 - 50 = 70.
  graph_motion(graph, 20, 150);
  EXPECT_EQ(graph.view_start, 70) << "any leftward drag reaches the last full view";
}

TEST(GraphModel, PointsSitMidSlot) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 107);  // 8 pixels per point
  EXPECT_EQ(first_visible(graph), 0);
  EXPECT_EQ(last_visible(graph), 107);
  // A slot is 8 pixels wide and its point sits in the middle: 76 + 4 = 80, then 88.
  EXPECT_EQ(point_x(graph, 0), 80);
  EXPECT_EQ(point_x(graph, 1), 88);
  graph.view_start = 1.5;
  graph.view_count = 10;
  // Points partly in view are included: the view covers 1.5 to 11.5, so the first index is rounded
  // down to 1 and the end up to 12. The end is exclusive, as the 107 above shows.
  EXPECT_EQ(first_visible(graph), 1);
  EXPECT_EQ(last_visible(graph), 12);
}

TEST(GraphDemo, CandleWalkStartsAtTheKnownClose) {
  DisplayContext context;
  GraphWidget graph(nullptr, 0, 0, nullptr, &context, 0, 0, 400, 200);
  ASSERT_EQ(graph.series.size(), 2u);
  const GraphSeries& demo = graph.series[0];
  EXPECT_EQ(demo.name, "DEMO");
  EXPECT_EQ(demo.kind, SeriesKind::candlesticks);
  EXPECT_EQ(demo.color, (Rgb{60, 60, 60}));
  ASSERT_EQ(demo.candles.size(), 48u);
  EXPECT_EQ(demo.candles[0].open, 100);
  // Compared exactly, so a change to the walk's random numbers or to its order of arithmetic shows
  // up here.
  EXPECT_EQ(demo.candles[0].close, 100.78068544572282);
  // Starts at 1 because each candle must open at the close before it. The high and low must
  // enclose the open and close.
  for (std::size_t i = 1; i < demo.candles.size(); ++i) {
    const Candle& c = demo.candles[i];
    EXPECT_EQ(c.open, demo.candles[i - 1].close);
    EXPECT_GE(c.high, std::max(c.open, c.close));
    EXPECT_LE(c.low, std::min(c.open, c.close));
  }
}

TEST(GraphDemo, MovingAverageUsesTheClosesThatExist) {
  DisplayContext context;
  GraphWidget graph(nullptr, 0, 0, nullptr, &context, 0, 0, 400, 200);
  const std::vector<Candle>& c = graph.series[0].candles;
  const GraphSeries& ma = graph.series[1];
  EXPECT_EQ(ma.name, "MA(5)");
  EXPECT_EQ(ma.kind, SeriesKind::line);
  EXPECT_EQ(ma.color, (Rgb{230, 126, 34}));
  ASSERT_EQ(ma.values.size(), 48u);
  // Until five closes exist the average divides by the number there are: 1, 2, then 4 at index 3.
  // At index 5 the window is full and c[0] has dropped out.
  EXPECT_DOUBLE_EQ(ma.values[0], c[0].close);
  EXPECT_DOUBLE_EQ(ma.values[1], (c[0].close + c[1].close) / 2);
  EXPECT_DOUBLE_EQ(ma.values[3], (c[0].close + c[1].close + c[2].close + c[3].close) / 4);
  EXPECT_DOUBLE_EQ(ma.values[5],
                   (c[1].close + c[2].close + c[3].close + c[4].close + c[5].close) / 5);
}

TEST(GraphDemo, TimeLabelsEveryHalfHour) {
  DisplayContext context;
  GraphWidget graph(nullptr, 0, 0, nullptr, &context, 0, 0, 400, 200);
  ASSERT_EQ(graph.x_labels.size(), 48u);
  EXPECT_EQ(graph.x_labels[0], "9:30");
  EXPECT_EQ(graph.x_labels[1], "10:00");
  EXPECT_EQ(graph.x_labels[2], "10:30");
  // Hours are not wrapped at midnight: 29 half hours after 9:30 is 24:00, and 47 half hours after
  // it is 33:00.
  EXPECT_EQ(graph.x_labels[29], "24:00");
  EXPECT_EQ(graph.x_labels[47], "33:00");
  EXPECT_EQ(graph.class_name, "XGraph");
  EXPECT_EQ(graph.text, "Graph");
}

}  // namespace
