// SPDX-License-Identifier: MIT
// Graph drawing: background, y ticks and grid, series, x axis and labels, legend, crosshair
// read-out and frame, into the pass target.
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/colors.h"
#include "toolkit/draw_pass.h"
#include "toolkit/shapes.h"
#include "toolkit/sizes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/widget_redraw.h"

namespace {

struct GraphPixels {
  unsigned long bg = 0;
  unsigned long grid = 0;
  unsigned long axis = 0;
};

// The plot rectangle and vertical range of one draw.
struct Plot {
  int px = 0;
  int py = 0;
  int pw = 0;
  int ph = 0;
  YRange range;
  double step = 0;  // x_step of the graph
};

int value_y(const GraphWidget& graph, const Plot& plot, double v) {
  double offset = (plot.range.hi - v) / (plot.range.hi - plot.range.lo) * plot.ph;
  return truncate_pixel(graph.y1 + trunc_for_pixel(offset) + 6);
}

std::vector<double> tick_values(const YRange& range) {
  std::vector<double> ticks;
  double step = nice_step((range.hi - range.lo) / 6);
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  double t0 = std::ceil(range.lo / step) * step;
  ticks.reserve(8);  // a nice step of a sixth of the range gives at most seven
  for (int k = 0; t0 + k * step <= range.hi; ++k) ticks.push_back(t0 + k * step);
  return ticks;
}

void set_line_width(const DrawPass& pass, int width) {
  XGCValues values;
  values.line_width = width;
  XChangeGC(pass.display, pass.gc, GCLineWidth, &values);
}

void set_line_style(const DrawPass& pass, int line_style) {
  XGCValues values;
  values.line_style = line_style;
  XChangeGC(pass.display, pass.gc, GCLineStyle, &values);
}

void draw_text(const DrawPass& pass, const Style& style, int x, int y, const std::string& text) {
  if (!style.font) return;
  XSetFont(pass.display, pass.gc, style.font->fid);
  XSetForeground(pass.display, pass.gc, style.fg_pixel);
  XDrawString(pass.display, pass.target, pass.gc, x, y, text.data(), static_cast<int>(text.size()));
}

void line(const DrawPass& pass, int xa, int ya, int xb, int yb) {
  XDrawLine(pass.display, pass.target, pass.gc, xa, ya, xb, yb);
}

int widest_tick_label(const Style& style, const std::vector<double>& ticks) {
  int widest = 0;
  for (double t : ticks) widest = std::max(widest, text_width(style.font, format_tick(t)));
  return widest;
}

// Room for the widest tick label, but no more than a third of the width.
int left_margin_for(const GraphWidget& graph, const std::vector<double>& ticks, int widest) {
  int m = ticks.empty() ? 14 : widest + 14;
  int margin = std::max(graph.min_left_margin, m);
  int third = (graph.x2 - graph.x1) / 3;
  if (third < margin) margin = std::max(graph.min_left_margin, third);
  return margin;
}

// point_x for a plot laid out with its own margin.
int plot_x(const GraphWidget& graph, const Plot& plot, int index) {
  return truncate_pixel(plot.px + trunc_for_pixel((index - graph.view_start + 0.5) * plot.step));
}

void draw_grid_and_ticks(const DrawPass& pass, const GraphWidget& graph, const Style& style,
                         const Plot& plot, const GraphPixels& pixels,
                         const std::vector<double>& ticks) {
  for (double t : ticks) {
    int y = value_y(graph, plot, t);
    XSetForeground(pass.display, pass.gc, pixels.grid);
    line(pass, plot.px, y, plot.px + plot.pw, y);
    std::string text = format_tick(t);
    draw_text(pass, style, plot.px - text_width(style.font, text) - 6, y + 4, text);
  }
}

// Draws the run of points collected so far and starts the next; a run of one point draws
// nothing. The pen is set up for the series' first run that draws.
void draw_line_run(const DrawPass& pass, const GraphWidget& graph, const GraphSeries& s,
                   std::vector<XPoint>& points, bool& pen_set) {
  if (points.size() >= 2) {
    if (!pen_set) {
      XSetForeground(pass.display, pass.gc, rgb_pixel(graph.display, graph.screen, s.color));
      set_line_width(pass, 2);
      pen_set = true;
    }
    XDrawLines(pass.display, pass.target, pass.gc, points.data(), static_cast<int>(points.size()),
               CoordModeOrigin);
  }
  points.clear();
}

// A value that is not finite is a gap: no line is drawn across it.
void draw_line_series(const DrawPass& pass, const GraphWidget& graph, const Plot& plot,
                      const GraphSeries& s, std::vector<XPoint>& points) {
  points.clear();
  int length = static_cast<int>(s.values.size());
  const int end = std::min(last_visible(graph), length);
  points.reserve(static_cast<std::size_t>(std::max(end, 0)));
  bool pen_set = false;
  for (int i = std::max(first_visible(graph), 0); i < end; ++i) {
    const double value = s.values[to_size(i)];
    if (!std::isfinite(value)) {
      draw_line_run(pass, graph, s, points, pen_set);
      continue;
    }
    XPoint p;
    p.x = static_cast<short>(plot_x(graph, plot, i));
    p.y = static_cast<short>(value_y(graph, plot, value));
    points.push_back(p);
  }
  draw_line_run(pass, graph, s, points, pen_set);
  if (pen_set) set_line_width(pass, 1);
}

void draw_candle(const DrawPass& pass, const GraphWidget& graph, const Plot& plot,
                 const GraphSeries& s, const Candle& c, int x) {
  Rgb colour = c.close >= c.open ? s.up_color : s.down_color;
  XSetForeground(pass.display, pass.gc, rgb_pixel(graph.display, graph.screen, colour));
  line(pass, x, value_y(graph, plot, c.high), x, value_y(graph, plot, c.low));
  double step = plot.step;
  if (s.kind == SeriesKind::ohlc_bars) {
    int k = std::max(1, truncate_pixel(step * 0.35));
    int open_y = value_y(graph, plot, c.open);
    int close_y = value_y(graph, plot, c.close);
    line(pass, x - k, open_y, x, open_y);
    line(pass, x, close_y, x + k, close_y);
    return;
  }
  int bw = std::max(1, truncate_pixel(step * 0.6));
  int top = value_y(graph, plot, std::max(c.open, c.close));
  int height = std::max(1, value_y(graph, plot, std::min(c.open, c.close)) - top);
  XFillRectangle(pass.display, pass.target, pass.gc, x - bw / 2, top, static_cast<unsigned>(bw),
                 static_cast<unsigned>(height));
}

void draw_candle_series(const DrawPass& pass, const GraphWidget& graph, const Plot& plot,
                        const GraphSeries& s) {
  const int end = std::min(last_visible(graph), static_cast<int>(s.candles.size()));
  for (int i = std::max(first_visible(graph), 0); i < end; ++i)
    draw_candle(pass, graph, plot, s, s.candles[to_size(i)], plot_x(graph, plot, i));
}

void draw_series(const DrawPass& pass, const GraphWidget& graph, const Plot& plot) {
  std::vector<XPoint> points;  // one buffer for all series
  for (const GraphSeries& s : graph.series) {
    if (s.kind == SeriesKind::line)
      draw_line_series(pass, graph, plot, s, points);
    else
      draw_candle_series(pass, graph, plot, s);
  }
}

// Each mark stands on the x axis, below the lowest a line can reach: the automatic range keeps
// 6% of the plot's height free above the axis.
constexpr int mark_height = 7;
constexpr int mark_width = 2;

void draw_marks(const DrawPass& pass, const GraphWidget& graph, const Plot& plot) {
  const int top = plot.py + plot.ph - mark_height;
  for (const GraphMark& mark : graph.marks) {
    const int x = position_x(graph, mark.position, plot.step);
    if (x < plot.px || x + mark_width > plot.px + plot.pw) continue;
    XSetForeground(pass.display, pass.gc, rgb_pixel(graph.display, graph.screen, mark.color));
    XFillRectangle(pass.display, pass.target, pass.gc, x, top, mark_width, mark_height);
  }
}

int label_step(const GraphWidget& graph, const Plot& plot) {
  return x_label_step(plot.pw, visible_count(graph));
}

// Where the x labels and their tick marks end: the visible points that have a label entry.
int x_label_end(const GraphWidget& graph) {
  return std::min(last_visible(graph), static_cast<int>(graph.x_labels.size()));
}

// The first point from `from` on, before `end`, whose label is not empty; `end` when none is.
// Drawn are the labels each at least a step after the one drawn before, so that a label stays
// with its point as the points move.
int next_x_label(const GraphWidget& graph, int from, int end) {
  for (int i = std::max(from, 0); i < end; ++i)
    if (!graph.x_labels[to_size(i)].empty()) return i;
  return end;
}

// The tick marks, a step apart from the first visible point, use the GC's current foreground:
// the axis colour until a label changes it; a tick is drawn before a label at its point.
void draw_x_axis_and_labels(const DrawPass& pass, const GraphWidget& graph, const Style& style,
                            const Plot& plot, const GraphPixels& pixels) {
  int axis_y = plot.py + plot.ph;
  XSetForeground(pass.display, pass.gc, pixels.axis);
  line(pass, plot.px, axis_y, plot.px + plot.pw, axis_y);
  const int step = label_step(graph, plot);
  const int end = x_label_end(graph);
  int tick = first_visible(graph);
  for (int label = next_x_label(graph, tick, end); tick < end || label < end;) {
    if (tick <= label) {
      const int x = plot_x(graph, plot, tick);
      if (tick >= 0) line(pass, x, axis_y, x, axis_y + 4);
      tick += step;
    } else {
      const std::string& text = graph.x_labels[to_size(label)];
      draw_text(pass, style, plot_x(graph, plot, label) - text_width(style.font, text) / 2,
                axis_y + 16, text);
      label = next_x_label(graph, label + step, end);
    }
  }
}

// A line's last value only where it is not a gap.
bool last_value(const GraphSeries& s, double& value) {
  if (s.kind == SeriesKind::line) {
    if (s.values.empty() || !std::isfinite(s.values.back())) return false;
    value = s.values.back();
  } else {
    if (s.candles.empty()) return false;
    value = s.candles.back().close;
  }
  return true;
}

void draw_legend(const DrawPass& pass, const GraphWidget& graph, const Style& style,
                 const Plot& plot) {
  for (std::size_t k = 0; k < graph.series.size(); ++k) {
    const GraphSeries& s = graph.series[k];
    int y = graph.y1 + 22 + 16 * static_cast<int>(k);
    XSetForeground(pass.display, pass.gc, rgb_pixel(graph.display, graph.screen, s.color));
    set_line_width(pass, 2);
    line(pass, plot.px + 8, y - 4, plot.px + 26, y - 4);
    set_line_width(pass, 1);
    std::string text = s.name;
    double value = 0;
    if (last_value(s, value)) text += " " + format_tick(value);
    draw_text(pass, style, plot.px + 32, y, text);
  }
}

std::string series_readout(const GraphSeries& s, int j) {
  if (j < 0) return "";
  if (s.kind == SeriesKind::line) {
    if (j >= static_cast<int>(s.values.size())) return "";
    const double value = s.values[to_size(j)];
    return "  " + s.name + " " + (std::isfinite(value) ? format_tick(value) : "-");
  }
  if (j >= static_cast<int>(s.candles.size())) return "";
  const Candle& c = s.candles[to_size(j)];
  return "  O " + format_tick(c.open) + " H " + format_tick(c.high) + " L " + format_tick(c.low) +
         " C " + format_tick(c.close);
}

// The point under the pointer; -1 when the position names no index at all.
int hovered_index(const GraphWidget& graph, const Plot& plot) {
  double j = std::floor((graph.hover_x - plot.px) / plot.step + graph.view_start);
  if (!(j >= 0 && j < 2147483647.0)) return -1;
  return static_cast<int>(j);
}

std::string readout_text(const GraphWidget& graph, const Plot& plot) {
  int j = hovered_index(graph, plot);
  std::string text;
  if (j >= 0 && j < static_cast<int>(graph.x_labels.size())) text = graph.x_labels[to_size(j)];
  double fraction = static_cast<double>(graph.hover_y - plot.py) / plot.ph;
  text += "  v=" + format_tick(plot.range.hi - fraction * (plot.range.hi - plot.range.lo));
  for (const GraphSeries& s : graph.series) text += series_readout(s, j);
  return text;
}

bool hover_in_plot(const GraphWidget& graph, const Plot& plot) {
  return graph.hovering && plot.px <= graph.hover_x && graph.hover_x <= plot.px + plot.pw &&
         plot.py <= graph.hover_y && graph.hover_y <= plot.py + plot.ph;
}

void draw_crosshair(const DrawPass& pass, const GraphWidget& graph, const Style& style,
                    const Plot& plot, const GraphPixels& pixels) {
  if (!hover_in_plot(graph, plot)) return;
  set_line_style(pass, LineOnOffDash);
  XSetForeground(pass.display, pass.gc, pixels.axis);
  line(pass, graph.hover_x, plot.py, graph.hover_x, plot.py + plot.ph);
  line(pass, plot.px, graph.hover_y, plot.px + plot.pw, graph.hover_y);
  set_line_style(pass, LineSolid);
  std::string text = readout_text(graph, plot);
  int w = text_width(style.font, text);
  int bx = std::min(graph.hover_x + 12, plot.px + plot.pw - w - 10);
  int by = graph.y1 + 12;
  XSetForeground(pass.display, pass.gc, pixels.bg);
  XFillRectangle(pass.display, pass.target, pass.gc, bx, by, static_cast<unsigned>(w + 8), 16);
  XSetForeground(pass.display, pass.gc, pixels.axis);
  XDrawRectangle(pass.display, pass.target, pass.gc, bx, by, static_cast<unsigned>(w + 8), 16);
  draw_text(pass, style, bx + 4, graph.y1 + 24, text);
}

void draw_outer_frame(DrawPass& pass, const GraphWidget& graph, const Style& style) {
  XSetForeground(pass.display, pass.gc, style.outline_pixel);
  // An anti-aliased background already carries its ring.
  if (pass.color_box_antialiased) {
    pass.color_box_antialiased = false;
    return;
  }
  XDrawRectangle(pass.display, pass.target, pass.gc, graph.x1, graph.y1,
                 static_cast<unsigned>(graph.x2 - graph.x1),
                 static_cast<unsigned>(graph.y2 - graph.y1));
}

GraphPixels graph_pixels(const GraphWidget& graph) {
  GraphPixels pixels;
  pixels.bg = rgb_pixel(graph.display, graph.screen, graph.bg_color);
  pixels.grid = rgb_pixel(graph.display, graph.screen, graph.grid_color);
  pixels.axis = rgb_pixel(graph.display, graph.screen, graph.axis_color);
  return pixels;
}

Plot plot_rect(const GraphWidget& graph, const YRange& range, int margin) {
  Plot plot;
  plot.px = graph.x1 + margin;
  plot.pw = (graph.x2 - graph.x1) - margin - 8;
  plot.py = graph.y1 + 6;
  plot.ph = (graph.y2 - graph.y1) - graph.bottom_margin - 12;
  plot.range = range;
  const double count = visible_count(graph);
  plot.step = count > 0 ? plot.pw / count : plot.pw;
  return plot;
}

// What one draw works out before it paints: the style, the vertical range, the ticks, and the
// left margin they need, which places the plot.
struct GraphLayout {
  Style style;
  std::vector<double> ticks;
  int widest_tick = 0;
  int margin = 0;
  Plot plot;
};

GraphLayout lay_out(const GraphWidget& graph) {
  GraphLayout layout;
  layout.style = widget_style(graph);
  const YRange range = y_range(graph);
  layout.ticks = tick_values(range);
  layout.widest_tick = widest_tick_label(layout.style, layout.ticks);
  layout.margin = left_margin_for(graph, layout.ticks, layout.widest_tick);
  layout.plot = plot_rect(graph, range, layout.margin);
  return layout;
}

}  // namespace

void draw(GraphWidget& graph) {
  if (!graph.visible) return;
  DrawPass& pass = begin_widget_draw(graph);
  const GraphLayout layout = lay_out(graph);
  const Style& style = layout.style;
  const Plot& plot = layout.plot;
  graph.left_margin = layout.margin;
  GraphPixels pixels = graph_pixels(graph);
  XSetForeground(pass.display, pass.gc, pixels.bg);
  fill_color_box(pass, style, widget_rect(graph), ColourFill{graph.bg_color, true, 1.0, true});
  draw_grid_and_ticks(pass, graph, style, plot, pixels, layout.ticks);
  draw_series(pass, graph, plot);
  draw_marks(pass, graph, plot);
  draw_x_axis_and_labels(pass, graph, style, plot, pixels);
  XSetForeground(pass.display, pass.gc, pixels.axis);
  XDrawRectangle(pass.display, pass.target, pass.gc, plot.px, plot.py,
                 static_cast<unsigned>(plot.pw), static_cast<unsigned>(plot.ph));
  draw_legend(pass, graph, style, plot);
  draw_crosshair(pass, graph, style, plot, pixels);
  draw_outer_frame(pass, graph, style);
  finish_widget_draw(pass);
}

// ---- What the redraw pass needs

static void put(SignatureWriter& out, const Candle& c) {
  put(out, c.open);
  put(out, c.high);
  put(out, c.low);
  put(out, c.close);
}

static void put(SignatureWriter& out, const GraphMark& mark) {
  put(out, mark.position);
  put(out, mark.color);
}

static void put(SignatureWriter& out, const GraphSeries& s) {
  put(out, s.name);
  put(out, s.color);
  put(out, s.kind);
  put(out, s.values);
  put(out, s.candles);
  put(out, s.up_color);
  put(out, s.down_color);
}

// The left margin is left out: the draw computes it from the rest. What the box is drawn with
// comes first; after the body mark come the plot's contents, which a new sample changes, so that
// a tick repaints the plot and its labels but not the box's edge and shadow. The pointer's
// position counts only while it is over the plot, where a crosshair and its read-out show it; the
// plot is taken where the last draw put it (a change that moves the plot changes other fields as
// well). The pointer comes last, after the tail mark: moving it alone repaints the crosshair's
// lines and read-out, not the plot.
SignatureChange record_signature(const GraphWidget& graph, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, graph);
  put(out, graph.bg_color);
  put(out, graph.grid_color);
  put(out, graph.axis_color);
  mark_body(out);
  put(out, graph.series);
  put(out, graph.marks);
  put(out, graph.x_labels);
  for (double v : {graph.view_start, graph.view_count, graph.y_min, graph.y_max}) put(out, v);
  for (int v : {graph.min_left_margin, graph.bottom_margin}) put(out, v);
  put(out, graph.auto_range);
  mark_tail(out);
  const bool crosshair = hover_in_plot(graph, plot_rect(graph, YRange{}, graph.left_margin));
  put(out, crosshair);
  if (crosshair) {
    put(out, graph.hover_x);
    put(out, graph.hover_y);
  }
  return finish(out);
}

// ---- How far a draw reaches: everything that can pass the graph's own box, placed as drawn

// Tick labels end 6 pixels left of the plot, at most as wide as the widest (the margin is cut to
// a third of the width when they are wider), from the lowest tick to the highest.
static Rect tick_labels_extent(const GraphWidget& graph, const GraphLayout& layout) {
  if (layout.ticks.empty() || !layout.style.font) return Rect{};
  const XFontStruct* font = layout.style.font;
  const Plot& plot = layout.plot;
  const int left = plot.px - 6 - layout.widest_tick;
  return Rect{left + std::min(0, static_cast<int>(font->min_bounds.lbearing)),
              value_y(graph, plot, layout.ticks.back()) + 4 - font->max_bounds.ascent,
              plot.px - 6 + std::max(0, font->max_bounds.rbearing - font->min_bounds.width),
              value_y(graph, plot, layout.ticks.front()) + 4 + font->max_bounds.descent};
}

// Labels are centred on their points along one baseline below the axis.
static Rect x_labels_extent(const GraphWidget& graph, const GraphLayout& layout) {
  const XFontStruct* font = layout.style.font;
  if (!font) return Rect{};
  const Plot& plot = layout.plot;
  const int step = label_step(graph, plot);
  const int end = x_label_end(graph);
  std::size_t longest = 0;
  int first_x = 0;
  int last_x = 0;
  for (int i = next_x_label(graph, first_visible(graph), end); i < end;
       i = next_x_label(graph, i + step, end)) {
    const std::size_t length = graph.x_labels[to_size(i)].size();
    if (longest == 0) first_x = plot_x(graph, plot, i);
    last_x = plot_x(graph, plot, i);
    longest = std::max(longest, length);
  }
  if (longest == 0) return Rect{};
  const int half = static_cast<int>(longest) * font->max_bounds.width / 2 + 1;
  const int baseline = plot.py + plot.ph + 16;
  return united(text_ink_bound(font, first_x - half, baseline, longest),
                text_ink_bound(font, last_x - half, baseline, longest));
}

// One line and one text a series, 16 pixels apart.
static Rect legend_extent(const GraphWidget& graph, const GraphLayout& layout) {
  Rect extent;
  const int px = layout.plot.px;
  for (std::size_t k = 0; k < graph.series.size(); ++k) {
    const GraphSeries& s = graph.series[k];
    const int y = graph.y1 + 22 + 16 * static_cast<int>(k);
    extent = united(extent, Rect{px + 7, y - 6, px + 28, y - 2});  // the 2-pixel line
    std::size_t length = s.name.size();
    double value = 0;
    if (last_value(s, value)) length += 1 + format_tick(value).size();
    extent = united(extent, text_ink_bound(layout.style.font, px + 32, y, length));
  }
  return extent;
}

static bool all_finite(const GraphSeries& s, int first, int end) {
  for (int i = first; i < end; ++i)
    if (s.kind == SeriesKind::line ? !std::isfinite(s.values[to_size(i)])
                                   : !std::isfinite(s.candles[to_size(i)].low) ||
                                         !std::isfinite(s.candles[to_size(i)].high))
      return false;
  return true;
}

// The points of a zoomed or panned view can sit beyond the plot's ends, and with a fixed range,
// or values that are not finite, above or below it.
static Rect series_extent(const GraphWidget& graph, const Plot& plot) {
  Rect extent;
  for (const GraphSeries& s : graph.series) {
    const bool line = s.kind == SeriesKind::line;
    const int length = static_cast<int>(line ? s.values.size() : s.candles.size());
    const int first = std::max(first_visible(graph), 0);
    const int end = std::min(last_visible(graph), length);
    if (end <= first) continue;
    const int reach = line ? 2 : std::max(2, truncate_pixel(plot.step * 0.6)) + 1;
    Rect points{plot_x(graph, plot, first) - reach, plot.py,
                plot_x(graph, plot, end - 1) + reach + 1, plot.py + plot.ph + 1};
    if (!graph.auto_range || !all_finite(s, first, end)) {
      for (int i = first; i < end; ++i) {
        const double lo = line ? s.values[to_size(i)] : s.candles[to_size(i)].low;
        const double hi = line ? lo : s.candles[to_size(i)].high;
        if (line && !std::isfinite(lo)) continue;  // a gap draws nothing
        points.top =
            std::min({points.top, value_y(graph, plot, hi) - 2, value_y(graph, plot, lo) - 2});
        points.bottom =
            std::max({points.bottom, value_y(graph, plot, hi) + 3, value_y(graph, plot, lo) + 3});
      }
    }
    extent = united(extent, points);
  }
  return extent;
}

// The plot's outline, grid and axis, and the axis's tick marks under the points. Grown by the
// widest outline the toolkit draws: the grid takes the line width the widget before left.
static Rect plot_extent(const GraphWidget& graph, const Plot& plot) {
  Rect extent = grown(Rect{plot.px, plot.py, plot.px + plot.pw + 1, plot.py + plot.ph + 1}, 4);
  const int first = first_visible(graph);
  const int end = last_visible(graph);
  if (first < end) {
    const int axis_y = plot.py + plot.ph;
    extent = united(extent, Rect{plot_x(graph, plot, first), axis_y,
                                 plot_x(graph, plot, end - 1) + 1, axis_y + 5});
  }
  return extent;
}

// Everything the fields after the body mark draw: plot, labels, legend and points.
static Rect contents_extent(const GraphWidget& graph, const GraphLayout& layout) {
  Rect extent = plot_extent(graph, layout.plot);
  extent = united(extent, tick_labels_extent(graph, layout));
  extent = united(extent, x_labels_extent(graph, layout));
  extent = united(extent, legend_extent(graph, layout));
  return united(extent, series_extent(graph, layout.plot));
}

// The box with its outline or shadow, and the contents, which may pass it and are the body. The
// crosshair is the tail's (see tail_extent).
WidgetExtents paint_extents(const GraphWidget& graph, const Rect& frame) {
  if (!graph.visible) return WidgetExtents{};
  const Rect contents = contents_extent(graph, lay_out(graph));
  return WidgetExtents{united(box_extent(graph, false, frame), contents), contents};
}

Rect paint_extent(const GraphWidget& graph, const Rect& frame) {
  return paint_extents(graph, frame).all;
}

// The crosshair's two dashed lines and its read-out box with the text's ink.
RectList tail_extent(const GraphWidget& graph, const Rect&) {
  RectList crosshair;
  if (!graph.visible || !graph.hovering) return crosshair;  // before the layout's cost
  const GraphLayout layout = lay_out(graph);
  const Plot& plot = layout.plot;
  if (!hover_in_plot(graph, plot)) return crosshair;
  add(crosshair, Rect{graph.hover_x, plot.py, graph.hover_x + 1, plot.py + plot.ph + 1});
  add(crosshair, Rect{plot.px, graph.hover_y, plot.px + plot.pw + 1, graph.hover_y + 1});
  const std::string text = readout_text(graph, plot);
  const int w = text_width(layout.style.font, text);
  const int bx = std::min(graph.hover_x + 12, plot.px + plot.pw - w - 10);
  const Rect box = rect_at(bx, graph.y1 + 12, w + 9, 17);  // the box and its outline
  add(crosshair, united(box, text_ink(layout.style.font, bx + 4, graph.y1 + 24, text)));
  return crosshair;
}

Rect opaque_cover(const GraphWidget& graph) { return flat_fill_area(graph); }

bool face_comes_first(const GraphWidget&) { return true; }
