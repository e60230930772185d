// SPDX-License-Identifier: MIT
// Chart widget: line series and candle series over one shared point index, with a zoomable
// and pannable view, an automatic or fixed vertical range, legend and crosshair read-out.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/rgb.h"
#include "toolkit/widget_base.h"
#include "toolkit/widgets/plot_columns.h"

struct Candle {
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
};

// Kind 0 reads only `values`; every other kind reads only `candles`, and any kind other than
// 0 and 1 draws as candlesticks.
namespace SeriesKind {
constexpr int line = 0;
constexpr int ohlc_bars = 1;
constexpr int candlesticks = 2;
}  // namespace SeriesKind

struct GraphSeries {
  std::string name;
  Rgb color;
  int kind = SeriesKind::line;
  std::vector<double> values;
  std::vector<Candle> candles;
  Rgb up_color{0, 150, 0};
  Rgb down_color{200, 30, 30};
};

// A short upright mark at the foot of the plot, at a point position that may lie between two
// points, so that it pans and zooms with them.
struct GraphMark {
  double position = 0;
  Rgb color;
};

// The points of the line series read where they are kept rather than copied into their
// `values`, however many there are (a recorded log): each pixel column of the plot asks for the
// envelope of the points it covers, and the x labels for the points they stand at. While
// `envelopes` is set, every line series is read through it and its `values` stay empty.
struct KeptPoints {
  int count = 0;  // the points of every series
  // Line series k's envelope in each of `columns` (ascending and adjacent), in order.
  std::function<void(int series, const std::vector<PlotColumn>& columns,
                     std::vector<ColumnEnvelope>& envelopes)>
      envelopes;
  // Point i's x label; asked for the points the labels' spacing picks and the one under the
  // crosshair.
  std::function<std::string(int index)> label;
  // The points that begin a run after another one ended, ascending: no bar spans two runs.
  std::vector<std::size_t> run_starts;
};

struct GraphWidget : WidgetBase {
  std::vector<GraphSeries> series;
  KeptPoints kept;
  std::vector<GraphMark> marks;
  std::vector<std::string> x_labels;
  double view_start = 0;
  double view_count = 0;  // 0 or less, or more than point_count: all points
  bool auto_range = true;
  double y_min = 0;
  double y_max = 1;
  int min_left_margin = 56;
  int left_margin = 56;  // as computed by the latest draw
  int bottom_margin = 20;
  bool dragging = false;
  int drag_x = 0;
  double drag_view_start = 0;
  bool hovering = false;
  int hover_x = 0;
  int hover_y = 0;
  Rgb bg_color{255, 255, 255};
  Rgb grid_color{225, 225, 225};
  Rgb axis_color{150, 150, 150};
  std::function<void(double, double)> on_view_changed;

  GraphWidget(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x,
              int y, int width, int height);
};

struct YRange {
  double lo = 0;
  double hi = 1;
};

void add_series(GraphWidget& graph, const std::string& name, Rgb color,
                const std::vector<double>& values);

int point_count(const GraphWidget& graph);
double visible_count(const GraphWidget& graph);
int plot_width(const GraphWidget& graph);
// How many points apart the x labels stand at the least: every point on a plot narrower than
// 180 pixels, else as many as keep them about 90 pixels apart.
int x_label_step(int plot_pixels, double visible_points);
double x_step(const GraphWidget& graph);
// Points first_visible .. last_visible - 1 are considered; point i sits mid-slot at point_x.
int first_visible(const GraphWidget& graph);
int last_visible(const GraphWidget& graph);
int point_x(const GraphWidget& graph, int index);

// Truncates toward zero, held inside the 16-bit range of X coordinates (NaN gives the low end).
inline int truncate_pixel(double v) {
  if (!(v > -32768)) return -32768;  // also NaN
  if (v > 32767) return 32767;
  return static_cast<int>(v);
}

// std::trunc without a library call where a cast is exact (|v| < 2^52). A zero result may lose
// its sign, which adding it to an integer coordinate erases anyway.
inline double trunc_for_pixel(double v) {
  return std::fabs(v) < 0x1p52 ? static_cast<double>(static_cast<long long>(v)) : std::trunc(v);
}

// Where a point position lies, with x_step(chart) at hand: point i at i, a mark between
// points i and i + 1 between theirs.
inline int position_x(const GraphWidget& chart, double position, double step) {
  double offset = (position - chart.view_start + 0.5) * step;
  return truncate_pixel(chart.x1 + chart.left_margin + trunc_for_pixel(offset));
}
// point_x with x_step(chart) already at hand, for loops over many points.
inline int point_x(const GraphWidget& chart, int index, double step) {
  return position_x(chart, index, step);
}
YRange y_range(const GraphWidget& graph);

// How many history positions apart kept points' x labels stand, and the live history's: the
// smallest multiple of 10 that is at least the graph's label step (10 while that is 10 or less,
// 20 for the 120 points of the default width).
std::size_t x_label_spacing(int label_step);

// Whether the line series read their points through `kept`.
inline bool reads_kept_points(const GraphWidget& chart) {
  return static_cast<bool>(chart.kept.envelopes);
}
// Series k's value at point i, for the legend and the read-out; false where it has no point
// there. A gap gives NaN.
bool series_value_at(const GraphWidget& graph, int series, int index, double& value);
// The value the legend shows beside series k's name: a line's last value where it is not a gap,
// a candle series' last close.
bool legend_value(const GraphWidget& graph, std::size_t series, double& value);
// How many points have an x label entry, and the label of point i (< that), "" for none.
int x_label_count(const GraphWidget& graph);
std::string x_label(const GraphWidget& graph, int index);
// The first point from `from` on, before `end`, that has a label to draw with labels at least
// `step` points apart; `end` when none does.
int next_x_label(const GraphWidget& graph, int from, int end, int step);
// The pixel columns of the visible kept points for a plot of `step` pixels per point, none
// holding points of two runs: the same for every series.
std::vector<PlotColumn> kept_columns(const GraphWidget& graph, double step);
// What line series k, read through `kept`, draws in those columns, `left` being the plot's left
// edge: per column a bar from the smallest to the largest value, and a line from the column
// before where the two join.
void kept_series_strokes(const GraphWidget& graph, int series,
                         const std::vector<PlotColumn>& columns, int left, ColumnStrokes& strokes);
std::string format_tick(double value);
double nice_step(double raw);

void zoom(GraphWidget& graph, double factor, double anchor);
void reset_view(GraphWidget& graph);

// Reactions routed by the input dispatch. graph_key returns false for keysyms it does not take.
bool graph_key(GraphWidget& graph, KeySym keysym);
double press_anchor(const GraphWidget& graph, int pointer_x);
void graph_press(GraphWidget& graph, int x, int y, int pointer_button);
void graph_motion(GraphWidget& graph, int x, int y);
void graph_release(GraphWidget& graph, int pointer_button);

// Records the graph as laid out now, and keeps the left margin that layout gave for the
// pointer reactions; draw replays it where the graph draws.
struct DrawList;
void record(GraphWidget& graph, DrawList& list);
void draw(GraphWidget& graph);
