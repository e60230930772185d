// SPDX-License-Identifier: MIT
// Graph model without a display: ticks, ranges, the view window, key and pointer reactions,
// and the demonstration content.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kept_points_walk.h"
#include "toolkit/display_context.h"
#include "toolkit/widgets/graph.h"

namespace {

// The program's graph rectangle: plot from x 76, 856 pixels wide with the 56-pixel margin.
GraphWidget empty_graph(DisplayContext& context) {
  GraphWidget graph(nullptr, 0, 0, nullptr, &context, 20, 100, 920, 190);
  graph.series.clear();
  graph.x_labels.clear();
  return graph;
}

GraphWidget graph_with_points(DisplayContext& context, int count) {
  GraphWidget graph = empty_graph(context);
  add_series(graph, "s", Rgb{1, 2, 3}, std::vector<double>(static_cast<std::size_t>(count), 1.0));
  return graph;
}

struct ViewCall {
  double start;
  double count;
};

void record_views(GraphWidget& graph, std::vector<ViewCall>& calls) {
  graph.on_view_changed = [&calls](double start, double count) {
    calls.push_back({start, count});
  };
}

// Pixel positions add the truncated offset to integer coordinates: the result must be the one
// std::trunc gives, bit for bit, at every magnitude and for the odd values.
TEST(GraphModel, PixelTruncationMatchesStdTrunc) {
  const double values[] = {0.0,      -0.0,     0.3,          -0.3,         2.9999999,
                           -2.5,     1e15,     -1e15 - 0.5,  0x1p52 - 0.5, 0x1p52,
                           0x1p53,   -0x1p60,  1e300,        5e-324,       -5e-324,
                           HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (double v : values) {
    for (int base : {0, -7, 120}) {
      const double ours = base + trunc_for_pixel(v);
      const double reference = base + std::trunc(v);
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
  for (const Case& c : cases) EXPECT_EQ(format_tick(c.value), c.text) << c.value;
}

TEST(GraphModel, NiceStepPicksOneTwoFiveTimesAPowerOfTen) {
  struct Case {
    double raw;
    double step;
  } cases[] = {{1.0 / 6, 0.2}, {1, 1},     {1.49, 1},   {1.5, 2},     {3.49, 2},
               {3.5, 5},       {7.49, 5},  {7.5, 10},   {0.03, 0.02}, {40, 50}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(nice_step(c.raw), c.step) << c.raw;
}

TEST(GraphModel, FlatSeriesRangeStaysJustAroundTheValue) {
  DisplayContext context;
  GraphWidget graph = empty_graph(context);
  add_series(graph, "flat", Rgb{}, {2.0, 2.0, 2.0});
  YRange range = y_range(graph);
  EXPECT_NEAR(range.lo, 2.0 - 1e-9, 1e-13);
  EXPECT_NEAR(range.hi, 2.0 + 1e-9, 1e-13);
  EXPECT_LT(range.lo, range.hi);
}

TEST(GraphModel, RangeCoversCandleExtremesWithMargin) {
  DisplayContext context;
  GraphWidget graph = empty_graph(context);
  GraphSeries candles;
  candles.kind = SeriesKind::candlesticks;
  candles.candles = {{10, 12, 0, 11}, {11, 100, 5, 9}};
  graph.series.push_back(candles);
  YRange range = y_range(graph);
  EXPECT_NEAR(range.lo, 0 - 6 - 1e-9, 1e-9);
  EXPECT_NEAR(range.hi, 100 + 6 + 1e-9, 1e-9);
}

TEST(GraphModel, RangeOfAViewBeyondTheLastPointIsZeroToOne) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 10);
  graph.view_start = 20;
  YRange range = y_range(graph);
  EXPECT_EQ(range.lo, 0);
  EXPECT_EQ(range.hi, 1);
}

TEST(GraphModel, FixedRangeIgnoresTheData) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 10);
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
  for (double count : {0.0, -1.0, 51.0}) {
    graph.view_count = count;
    EXPECT_EQ(visible_count(graph), 50) << count;
  }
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
  zoom(graph, 0.8, 0.5);
  EXPECT_EQ(graph.view_count, 5);
  EXPECT_EQ(visible_count(graph), 3);
  EXPECT_EQ(graph.view_start, 0);
}

TEST(GraphModel, ZoomOutAtFullViewStaysAtFullView) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
  zoom(graph, 1.25, 1.0);
  EXPECT_EQ(graph.view_count, 120);
  EXPECT_EQ(graph.view_start, 0);
}

TEST(GraphModel, ZoomWithoutPointsDoesNothing) {
  DisplayContext context;
  GraphWidget graph = empty_graph(context);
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
  EXPECT_TRUE(graph_key(graph, XK_Right));
  EXPECT_EQ(graph.view_start, 0) << "all points visible";
  EXPECT_TRUE(graph_key(graph, XK_Left));
  EXPECT_EQ(graph.view_start, 0);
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
  EXPECT_TRUE(graph_key(graph, XK_minus));
  EXPECT_DOUBLE_EQ(graph.view_count, 120);
  for (KeySym reset : {KeySym{XK_r}, KeySym{XK_R}, KeySym{XK_Home}}) {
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
  struct Case {
    int x;
    double anchor;
  } cases[] = {{76, 0}, {50, 0}, {20, 0}, {504, 0.5}, {932, 1}, {935, 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(press_anchor(graph, c.x), c.anchor) << c.x;
  graph.x2 = graph.x1 + 60;  // no plot width left
  EXPECT_EQ(press_anchor(graph, 80), 0);
}

TEST(GraphModel, WheelZoomsAboutThePointer) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 120);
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
  graph_motion(graph, 484, 160);
  EXPECT_DOUBLE_EQ(graph.view_start, 7) << "dragging left shows later points";
  EXPECT_TRUE(graph.hovering);
  EXPECT_EQ(graph.hover_x, 484);
  EXPECT_EQ(graph.hover_y, 160);
  graph_motion(graph, 100, 160);
  EXPECT_DOUBLE_EQ(graph.view_start, 13);
  graph_motion(graph, 900, 160);
  EXPECT_DOUBLE_EQ(graph.view_start, 0);
  EXPECT_EQ(calls.size(), 3u);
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
  graph_motion(graph, 30, 150);
  EXPECT_EQ(graph.view_start, 4);
  graph_motion(graph, 20, 150);
  EXPECT_EQ(graph.view_start, 70) << "any leftward drag reaches the last full view";
}

TEST(GraphModel, PointsSitMidSlot) {
  DisplayContext context;
  GraphWidget graph = graph_with_points(context, 107);  // 8 pixels per point
  EXPECT_EQ(first_visible(graph), 0);
  EXPECT_EQ(last_visible(graph), 107);
  EXPECT_EQ(point_x(graph, 0), 80);
  EXPECT_EQ(point_x(graph, 1), 88);
  graph.view_start = 1.5;
  graph.view_count = 10;
  EXPECT_EQ(first_visible(graph), 1);
  EXPECT_EQ(last_visible(graph), 12);
}

// Points read through kept points count, range, show their values and labels as points held
// in the series would, without a value in the series.
TEST(GraphKeptPoints, CountRangeValuesAndLabelsComeFromTheKeptPoints) {
  std::vector<std::vector<double>> values(2);
  for (int i = 0; i < 10000; ++i) {
    values[0].push_back(i == 5000 ? std::nan("") : i % 100);
    values[1].push_back(i == 9999 ? std::nan("") : 7 + i / 1000);
  }
  DisplayContext context;
  GraphWidget graph = empty_graph(context);
  add_series(graph, "a", Rgb{1, 2, 3}, {});
  add_series(graph, "b", Rgb{4, 5, 6}, {});
  graph.kept = kept_walk(10000, [&values](int series, int i) {
    return values[static_cast<std::size_t>(series)][static_cast<std::size_t>(i)];
  });
  EXPECT_EQ(point_count(graph), 10000);
  EXPECT_EQ(x_label_count(graph), 10000);
  const YRange whole = y_range(graph);
  EXPECT_NEAR(whole.lo, 0 - 99 * 0.06, 1e-6);
  EXPECT_NEAR(whole.hi, 99 + 99 * 0.06, 1e-6);
  graph.view_start = 2000;
  graph.view_count = 40;  // values 0 .. 39 and 9
  const YRange zoomed = y_range(graph);
  EXPECT_NEAR(zoomed.lo, 0 - 39 * 0.06, 1e-6);
  EXPECT_NEAR(zoomed.hi, 39 + 39 * 0.06, 1e-6);

  double value = 0;
  ASSERT_TRUE(series_value_at(graph, 0, 4999, value));
  EXPECT_EQ(value, 99);
  ASSERT_TRUE(series_value_at(graph, 0, 5000, value));
  EXPECT_TRUE(std::isnan(value));
  EXPECT_FALSE(series_value_at(graph, 0, 10000, value));
  EXPECT_FALSE(series_value_at(graph, 0, -1, value));
  ASSERT_TRUE(legend_value(graph, 0, value));
  EXPECT_EQ(value, 99);
  EXPECT_FALSE(legend_value(graph, 1, value)) << "the last value is a gap";

  // Labels on the multiples of the spacing their step asks for, as the view pans.
  EXPECT_EQ(x_label(graph, 2003), "p2003");
  EXPECT_EQ(next_x_label(graph, 2001, 2040, 14), 2020);
  EXPECT_EQ(next_x_label(graph, 2020, 2040, 14), 2020);
  EXPECT_EQ(next_x_label(graph, 2021, 2040, 14), 2040) << "none before the end";
  EXPECT_EQ(next_x_label(graph, 1, 10000, 1230), 1230);
  graph.kept.label = nullptr;
  EXPECT_EQ(next_x_label(graph, 0, 10000, 14), 10000) << "no labels without a label function";
}

// A column that holds the first point of a run is cut there: no bar spans two runs.
TEST(GraphKeptPoints, ColumnsSplitWhereARunBegins) {
  const std::vector<PlotColumn> columns = {{0, 0, 10}, {1, 10, 20}, {2, 20, 30}};
  const struct {
    std::vector<std::size_t> run_starts;
    std::vector<PlotColumn> split;
  } cases[] = {
      {{}, columns},
      {{5, 20, 25},
       {{0, 0, 5}, {0, 5, 10}, {1, 10, 20}, {2, 20, 25}, {2, 25, 30}}},  // 20 begins a column
      {{0, 30, 40}, columns},                                            // none inside
      {{11, 12}, {{0, 0, 10}, {1, 10, 11}, {1, 11, 12}, {1, 12, 20}, {2, 20, 30}}},
  };
  for (const auto& c : cases) {
    std::vector<PlotColumn> split = columns;
    split_at_run_starts(split, c.run_starts);
    EXPECT_EQ(split, c.split) << c.run_starts.size() << " run starts";
  }
}

// A bar for each column whose values differ, and a line into each column that joins the one
// before it, all placed from the plot's left edge.
TEST(GraphKeptPoints, ColumnsDrawBarsAndTheLinesThatJoinThem) {
  const double gap = std::nan("");
  const std::vector<PlotColumn> columns = {{0, 0, 3}, {1, 3, 6}, {1, 6, 9}, {3, 9, 12}};
  const std::vector<ColumnEnvelope> envelopes = {
      {1, 5, 2, 4, false},                     // a bar
      {3, 3, 3, 3, true},                      // one value: no bar, a join
      {6, 8, 8, 6, false},                     // a run begins: a bar, no join
      {HUGE_VAL, -HUGE_VAL, gap, gap, false},  // only gaps: nothing
  };
  ColumnStrokes strokes;
  column_strokes(columns, envelopes, 100, strokes);
  auto same = [](const std::vector<PlotStroke>& got, const std::vector<PlotStroke>& expected) {
    if (got.size() != expected.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (got[i].xa != expected[i].xa || got[i].va != expected[i].va ||
          got[i].xb != expected[i].xb || got[i].vb != expected[i].vb)
        return false;
    return true;
  };
  EXPECT_TRUE(same(strokes.bars, {{100, 5, 100, 1}, {101, 8, 101, 6}}));
  EXPECT_TRUE(same(strokes.joins, {{100, 4, 101, 3}}));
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
  EXPECT_EQ(demo.candles[0].close, 100.78068544572282);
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
  EXPECT_EQ(graph.x_labels[29], "24:00");
  EXPECT_EQ(graph.x_labels[47], "33:00");
  EXPECT_EQ(graph.class_name, "XGraph");
  EXPECT_EQ(graph.text, "Graph");
}

}  // namespace
