// SPDX-License-Identifier: MIT
// Graph model: demonstration content, series, view window, ranges, zoom, pan and reactions.
#include "toolkit/widgets/graph.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "toolkit/settings.h"
#include "toolkit/sizes.h"

namespace {

// The demonstration walk's generator: a 32-bit linear congruential state.
struct DemoRandom {
  std::uint32_t state = 12345;
  double next() {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
    state = state * 1103515245u + 12345u;
    // Keeps 15 bits of the upper half, 0 to 32767, so the result runs from 0 to 1 with both ends
    // included.
    return static_cast<double>((state >> 16) & 0x7FFF) / 32767.0;
  }
};

std::vector<Candle> demo_candles(int count) {
  // A fresh generator with its fixed seed makes each call return the same walk.
  DemoRandom random;
  std::vector<Candle> candles;
  double previous_close = 100;
  for (int i = 0; i < count; ++i) {
    Candle c;
    c.open = previous_close;
    double u1 = random.next();
    double u2 = random.next();
    double u3 = random.next();
    // The change lies between -1.84 and 2.16, so the walk drifts slightly upwards. High and low
    // are then built outwards from open and close and enclose both.
    c.close = c.open + (u1 - 0.46) * 4;
    c.high = std::max(c.open, c.close) + u2 * 1.2;
    c.low = std::min(c.open, c.close) - u3 * 1.2;
    candles.push_back(c);
    previous_close = c.close;
  }
  return candles;
}

// Value i is the mean of the closes of candles i-4 .. i that exist.
std::vector<double> moving_average(const std::vector<Candle>& candles, int window) {
  std::vector<double> values;
  for (int i = 0; i < static_cast<int>(candles.size()); ++i) {
    // The first values average fewer candles: with window 5, value 2 uses candles 0 to 2, and
    // value 10 uses 6 to 10.
    int from = std::max(0, i - window + 1);
    double sum = 0;
    for (int k = from; k <= i; ++k) sum += candles[to_size(k)].close;
    values.push_back(sum / (i - from + 1));
  }
  return values;
}

std::vector<std::string> demo_labels(int count) {
  std::vector<std::string> labels;
  for (int i = 0; i < count; ++i) {
    // Minutes since midnight in half-hour steps: label 0 is 9:30 and label 3 is 11:00.
    int minutes = 570 + 30 * i;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", minutes / 60, minutes % 60);
    labels.push_back(text);
  }
  return labels;
}

void add_demo_content(GraphWidget& graph) {
  GraphSeries demo;
  demo.name = "DEMO";
  demo.color = Rgb{60, 60, 60};
  demo.kind = SeriesKind::candlesticks;
  demo.candles = demo_candles(48);
  // The average is computed before the candles are moved into the graph, as demo.candles is not to
  // be read after that.
  std::vector<double> average = moving_average(demo.candles, 5);
  graph.series.push_back(std::move(demo));
  add_series(graph, "MA(5)", Rgb{230, 126, 34}, average);
  graph.x_labels = demo_labels(48);
}

void notify_view(GraphWidget& graph) {
  if (graph.on_view_changed) graph.on_view_changed(graph.view_start, visible_count(graph));
}

// The largest start that still fills the view, never below 0.
double last_view_start(const GraphWidget& graph) {
  // With 48 points and 20 visible, the last start is 28.
  return std::max(point_count(graph) - visible_count(graph), 0.0);
}

void widen_range(YRange& range, double value) {
  // The bound is the first argument, so a NaN value compares false and leaves it unchanged.
  range.lo = std::min(range.lo, value);
  range.hi = std::max(range.hi, value);
}

// Series k's envelope over the kept points first .. last - 1 that exist.
ColumnEnvelope kept_envelope(const GraphWidget& graph, int k, int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, graph.kept.count);
  // The answer for an empty span: infinite bounds the wrong way round and NaN ends, so it
  // contributes no value.
  ColumnEnvelope none;
  none.min = HUGE_VAL;
  none.max = -HUGE_VAL;
  none.first = none.last = std::nan("");
  if (first >= last) return none;
  std::vector<ColumnEnvelope> envelopes;
  // The whole span is passed as a single column, so its one envelope covers every point in it.
  graph.kept.envelopes(k, {PlotColumn{0, first, last}}, envelopes);
  return envelopes.empty() ? none : envelopes.front();
}

void widen_by_series(YRange& range, const GraphWidget& graph, int k, int first, int last) {
  const GraphSeries& s = graph.series[to_size(k)];
  bool line = s.kind == SeriesKind::line;
  // Kept points are read as an envelope, without a loop over them here; candles take the path
  // below in either mode.
  if (line && reads_kept_points(graph)) {
    const ColumnEnvelope span = kept_envelope(graph, k, first, last);
    if (has_values(span)) {
      widen_range(range, span.min);
      widen_range(range, span.max);
    }
    return;
  }
  int length = static_cast<int>(line ? s.values.size() : s.candles.size());
  // The view may reach past the data at both ends, so the loop is bounded by the series as well.
  for (int i = std::max(first, 0); i < last && i < length; ++i) {
    if (line) {
      widen_range(range, s.values[to_size(i)]);
    } else {
      widen_range(range, s.candles[to_size(i)].low);
      widen_range(range, s.candles[to_size(i)].high);
    }
  }
}

void pan_by(GraphWidget& graph, double delta) {
  double start = graph.view_start + delta;
  // The lower bound is applied last, so a start is never negative.
  graph.view_start = std::max(std::min(start, last_view_start(graph)), 0.0);
  notify_view(graph);
}

}  // namespace

GraphWidget::GraphWidget(Display* dpy, int scr, Window win, GC graphics, DisplayContext* toolkit, int x,
                         int y, int width, int height) {
  init_widget_base(*this, dpy, scr, win, graphics, toolkit, x, y, width, height, "XGraph",
                   "Graph");
  if (current_theme) {
    bg_color = theme_color(*current_theme, ThemeRole::background);
    grid_color = theme_color(*current_theme, ThemeRole::border);
    axis_color = theme_color(*current_theme, ThemeRole::muted);
  }
  // Needs the series list in place and leaves each new graph with two series: the candles and
  // their average.
  add_demo_content(*this);
}

void add_series(GraphWidget& graph, const std::string& name, Rgb color,
                const std::vector<double>& values) {
  GraphSeries series;
  series.name = name;
  series.color = color;
  series.values = values;
  graph.series.push_back(std::move(series));
}

int point_count(const GraphWidget& graph) {
  // The longest series decides the count, so shorter ones simply end earlier in the view.
  std::size_t count = reads_kept_points(graph) ? to_size(std::max(graph.kept.count, 0)) : 0;
  for (const GraphSeries& s : graph.series)
    count = std::max({count, s.values.size(), s.candles.size()});
  return static_cast<int>(count);
}

double visible_count(const GraphWidget& graph) {
  int n = point_count(graph);
  // A count of 0 or less, or one above the number of points, shows everything: 100 with 48 points
  // gives 48.
  if (graph.view_count > 0 && graph.view_count <= n) return graph.view_count;
  return n;
}

int x_label_step(int plot_pixels, double visible_points) {
  // Allows about one label per 90 px, and at least one, which also keeps the divisor above 0. For
  // 400 px and 50 points, 50 / 4 rounds up to a step of 13.
  const int stride = plot_pixels < 180 ? 1 : plot_pixels / 90;
  return std::max(static_cast<int>(std::ceil(visible_points / stride)), 1);
}

int plot_width(const GraphWidget& graph) { return (graph.x2 - graph.x1) - graph.left_margin - 8; }

double x_step(const GraphWidget& graph) {
  double count = visible_count(graph);
  if (count > 0) return plot_width(graph) / count;
  return plot_width(graph);
}

int first_visible(const GraphWidget& graph) {
  return static_cast<int>(std::floor(graph.view_start));
}

int last_visible(const GraphWidget& graph) {
  // An exclusive end. A start of 2.5 with 10 visible covers points 2 to 12, so points cut by
  // either edge are included.
  return static_cast<int>(std::ceil(graph.view_start + visible_count(graph)));
}


int point_x(const GraphWidget& graph, int index) { return point_x(graph, index, x_step(graph)); }


YRange y_range(const GraphWidget& graph) {
  if (!graph.auto_range) return YRange{graph.y_min, graph.y_max};
  // Starts inside out, so the first value sets both bounds; if no value arrives, hi stays below lo
  // and the range 0 to 1 is used.
  YRange range{1e300, -1e300};
  int first = first_visible(graph);
  int last = last_visible(graph);
  for (std::size_t k = 0; k < graph.series.size(); ++k)
    widen_by_series(range, graph, static_cast<int>(k), first, last);
  if (range.hi < range.lo) return YRange{0, 1};
  // The margin keeps a flat series off the plot edges and keeps hi above lo.
  double d = (range.hi - range.lo) * 0.06 + 1e-9;
  // Data from 10 to 20 gets a margin of 0.6 on each side, 9.4 to 20.6.
  return YRange{range.lo - d, range.hi + d};
}

std::size_t x_label_spacing(int label_step) {
  const std::size_t step = label_step > 0 ? static_cast<std::size_t>(label_step) : 1;
  // Rounds up to a multiple of 10: 13 becomes 20, 10 stays 10, and a step of 0 or less gives 10.
  return (step + 9) / 10 * 10;
}

bool series_value_at(const GraphWidget& graph, int series, int index, double& value) {
  const GraphSeries& s = graph.series[to_size(series)];
  if (index < 0 || s.kind != SeriesKind::line) return false;
  if (reads_kept_points(graph)) {
    if (index >= graph.kept.count) return false;
    // A one-point span, whose first value is the point itself. True means the index exists; the
    // value may still be NaN, which callers have to check.
    value = kept_envelope(graph, series, index, index + 1).first;
    return true;
  }
  if (index >= static_cast<int>(s.values.size())) return false;
  value = s.values[to_size(index)];
  return true;
}

bool legend_value(const GraphWidget& graph, std::size_t series, double& value) {
  const GraphSeries& s = graph.series[series];
  if (s.kind != SeriesKind::line) {
    if (s.candles.empty()) return false;
    value = s.candles.back().close;
    return true;
  }
  const int points =
      reads_kept_points(graph) ? graph.kept.count : static_cast<int>(s.values.size());
  // An empty series asks for index -1, which series_value_at refuses.
  return series_value_at(graph, static_cast<int>(series), points - 1, value) &&
         std::isfinite(value);
}

int x_label_count(const GraphWidget& graph) {
  return reads_kept_points(graph) ? graph.kept.count : static_cast<int>(graph.x_labels.size());
}

std::string x_label(const GraphWidget& graph, int index) {
  // The index is not checked here: callers stay within 0 .. x_label_count - 1.
  if (!reads_kept_points(graph)) return graph.x_labels[to_size(index)];
  return graph.kept.label ? graph.kept.label(index) : std::string();
}

// Kept points are labelled on the multiples of the spacing, which stay with their points as
// the view pans; a list of labels names its own.
int next_x_label(const GraphWidget& graph, int from, int end, int step) {
  from = std::max(from, 0);
  if (reads_kept_points(graph)) {
    if (!graph.kept.label) return end;
    const auto spacing = static_cast<long long>(x_label_spacing(step));
    // From 41 with a step of 13, the spacing is 20 and the next label is 60. The wider type keeps
    // the rounding up from overflowing.
    const long long next = (from + spacing - 1) / spacing * spacing;
    return next < end ? static_cast<int>(next) : end;
  }
  for (int i = from; i < end; ++i)
    if (!graph.x_labels[to_size(i)].empty()) return i;
  return end;
}

std::vector<PlotColumn> kept_columns(const GraphWidget& graph, double step) {
  if (!reads_kept_points(graph)) return {};
  const int first = std::max(first_visible(graph), 0);
  // Both ends are cut to points that exist before any column is made; a view wholly outside them
  // gives no columns.
  const int end = std::min(last_visible(graph), graph.kept.count);
  if (first >= end) return {};
  std::vector<PlotColumn> columns = plot_columns(graph.view_start, step, first, end);
  split_at_run_starts(columns, graph.kept.run_starts);
  return columns;
}

void kept_series_strokes(const GraphWidget& graph, int series,
                         const std::vector<PlotColumn>& columns, int left, ColumnStrokes& strokes) {
  // Cleared before the early return, so a caller reusing the object never keeps strokes from an
  // earlier call.
  strokes = ColumnStrokes{};
  if (!reads_kept_points(graph) || columns.empty()) return;
  std::vector<ColumnEnvelope> envelopes;
  graph.kept.envelopes(series, columns, envelopes);
  column_strokes(columns, envelopes, left, strokes);
}

static std::string format_tick_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result = text;
  // Text without a point, such as "inf" or "nan", is returned as it is. Otherwise "2.50" becomes
  // "2.5" and "3.00" first "3.", then "3"; the point stops the zeros of "100.00" from being eaten
  // further.
  if (result.find('.') == std::string::npos) return result;
  while (!result.empty() && result.back() == '0') result.pop_back();
  if (!result.empty() && result.back() == '.') result.pop_back();
  return result;
}

// The same few tick values come back every frame; their texts are kept.
std::string format_tick(double value) {
  // Keyed by the bits, so 0 and -0 (and every NaN) keep texts of their own.
  static std::unordered_map<std::uint64_t, std::string> known;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  auto hit = known.find(bits);
  if (hit != known.end()) return hit->second;
  // Caps the table at 513 texts. Clearing it cannot hurt earlier callers, because they received
  // copies.
  if (known.size() > 512) known.clear();
  return known.emplace(bits, format_tick_text(value)).first->second;
}

static double nice_step_of(double raw) {
  // The power of ten at or below raw, which has to be positive for the logarithm. A raw 230 has
  // base 100 and ratio 2.3, giving 200; 0.08 has base 0.01 and ratio 8, giving 0.1.
  double base = std::pow(10.0, std::floor(std::log10(raw)));
  double r = raw / base;
  if (r < 1.5) return base;
  if (r < 3.5) return 2 * base;
  if (r < 7.5) return 5 * base;
  return 10 * base;
}

// The range, and so the step, seldom changes from one frame to the next: the last answer is
// kept, keyed by the bits (every NaN has its own).
double nice_step(double raw) {
  static bool known = false;
  static std::uint64_t known_bits = 0;
  static double known_step = 0;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &raw, sizeof bits);
  // Comparing bits rather than values lets a repeated NaN match, which it would not do with ==.
  if (!known || bits != known_bits) {
    known_step = nice_step_of(raw);
    known_bits = bits;
    known = true;
  }
  return known_step;
}

void zoom(GraphWidget& graph, double factor, double anchor) {
  int n = point_count(graph);
  if (n < 1) return;
  double current = visible_count(graph);
  // At least 5 points are asked for. With fewer than 5 in the graph, the count exceeds n, so
  // visible_count shows them all and the start below clamps to 0.
  double count = std::max(std::min(factor * current, static_cast<double>(n)), 5.0);
  graph.view_count = count;
  // Keeps the point under the anchor in place: start 4, 40 visible, factor 0.8 and anchor 0.5 give
  // 32 visible from 8, and the middle stays at 24.
  double start = graph.view_start + anchor * current - anchor * count;
  graph.view_start = std::max(std::min(start, n - count), 0.0);
  notify_view(graph);
}

void reset_view(GraphWidget& graph) {
  graph.view_start = 0;
  graph.view_count = point_count(graph);
  if (graph.on_view_changed) graph.on_view_changed(0, point_count(graph));
}

bool graph_key(GraphWidget& graph, KeySym keysym) {
  switch (keysym) {
    case XK_plus:
    case XK_equal:
      // 0.8 and 1.25 are reciprocals, so a step out undoes a step in unless a limit cut one of
      // them short.
      zoom(graph, 0.8, 0.5);
      return true;
    case XK_minus:
      zoom(graph, 1.25, 0.5);
      return true;
    case XK_r:
    case XK_R:
    case XK_Home:
      reset_view(graph);
      return true;
    case XK_Left:
      // Moves a tenth of the view: 4 points when 40 are visible.
      graph.view_start = std::max(graph.view_start - 0.1 * visible_count(graph), 0.0);
      notify_view(graph);
      return true;
    case XK_Right:
      pan_by(graph, 0.1 * visible_count(graph));
      return true;
    default:
      return false;
  }
}

double press_anchor(const GraphWidget& graph, int pointer_x) {
  int w = plot_width(graph);
  // A plot without width has no position to give, and the division below needs a nonzero width.
  if (w <= 0) return 0;
  double f = static_cast<double>(pointer_x - (graph.x1 + graph.left_margin)) / w;
  // Presses in the margins count as the nearest plot edge; 100 px into a plot 400 px wide gives
  // 0.25.
  return f > 0 ? std::min(f, 1.0) : 0;
}

void graph_press(GraphWidget& graph, int x, int /*y*/, int pointer_button) {
  graph.has_focus = true;
  double anchor = press_anchor(graph, x);
  // X reports the wheel as buttons 4 (up) and 5 (down), so scrolling zooms around the pointer.
  if (pointer_button == 4) {
    zoom(graph, 0.8, anchor);
  } else if (pointer_button == 5) {
    zoom(graph, 1.25, anchor);
  } else if (pointer_button == 1) {
    graph.dragging = true;
    graph.drag_x = x;
    graph.drag_view_start = graph.view_start;
  }
}

void graph_motion(GraphWidget& graph, int x, int y) {
  graph.hovering = true;
  graph.hover_x = x;
  graph.hover_y = y;
  if (!graph.dragging) return;
  // Dragging right shows earlier points: 40 px at 8 px per point gives -5.
  double delta = (graph.drag_x - x) / x_step(graph);
  // A plot without width gives 0 / 0 at the drag origin; a NaN start would poison every later view.
  if (std::isnan(delta)) return;
  // Each motion pans from the start saved at the press, not from the last one, so movement past a
  // limit does not add up and returning the pointer restores the view.
  graph.view_start = graph.drag_view_start;
  pan_by(graph, delta);
}

void graph_release(GraphWidget& graph, int pointer_button) {
  // Other buttons, the wheel's included, do not end a drag.
  if (pointer_button == 1) graph.dragging = false;
}
