// SPDX-License-Identifier: MIT
// Graph drawing: one layout places the plot, ticks, x labels, legend and read-out; the drawing
// records background, grid, series, marks, axis and labels, frame, legend, crosshair and outer
// frame from it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/colors.h"
#include "toolkit/draw_list.h"
#include "toolkit/shapes.h"
#include "toolkit/sizes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/graph.h"

namespace {

// ---- The layout

// The plot rectangle and vertical range of one draw.
struct Plot {
  int px = 0;
  int py = 0;
  int pw = 0;
  int ph = 0;
  YRange range;
  double step = 0;  // x_step of the graph
};

struct PlacedText {
  int x = 0;
  int baseline = 0;
  std::string text;
  int width = -1;  // in the style's font, when measured
};

struct Tick {
  double value = 0;
  int width = 0;  // of its label
  int y = 0;
  PlacedText label;
};

// Along the x axis, in drawing order: a tick mark at point `x`, or the label of a point
// starting at `left`, `width` pixels wide in the style's font.
struct XLabel {
  int x = 0;
  bool tick = false;
  std::string text;
  int left = 0;
  int width = 0;
};

struct LegendEntry {
  int y = 0;  // the baseline; the sample line runs 4 px above it
  Rgb colour;
  PlacedText text;
};

// The crosshair's read-out box, shown while the pointer is over the plot.
struct Readout {
  bool shown = false;
  Rect box;  // as XDrawRectangle takes it: right and bottom edges drawn
  PlacedText text;
};

// Everything one draw places, worked out once.
struct GraphLayout {
  Style style;
  int margin = 0;
  Plot plot;
  std::vector<Tick> ticks;
  std::vector<XLabel> x_labels;
  std::vector<LegendEntry> legend;
  Readout readout;
};

int value_y(const GraphWidget& graph, const Plot& plot, double v) {
  double offset = (plot.range.hi - v) / (plot.range.hi - plot.range.lo) * plot.ph;
  return truncate_pixel(graph.y1 + trunc_for_pixel(offset) + 6);
}

// point_x for a plot laid out with its own margin.
int plot_x(const GraphWidget& graph, const Plot& plot, int index) {
  return truncate_pixel(plot.px + trunc_for_pixel((index - graph.view_start + 0.5) * plot.step));
}

// About six ticks a nice step apart, all inside the range, with their labels' texts and widths;
// placed once the plot is.
std::vector<Tick> ticks_of(const YRange& range, const Style& style) {
  std::vector<Tick> ticks;
  double step = nice_step((range.hi - range.lo) / 6);
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  double t0 = std::ceil(range.lo / step) * step;
  ticks.reserve(8);  // a nice step of a sixth of the range gives at most seven
  for (int k = 0; t0 + k * step <= range.hi; ++k) {
    Tick tick;
    tick.value = t0 + k * step;
    tick.label.text = format_tick(tick.value);
    tick.width = text_width(style.font, tick.label.text);
    ticks.push_back(std::move(tick));
  }
  return ticks;
}

// Room for the widest tick label, but no more than a third of the width.
int left_margin_for(const GraphWidget& graph, const std::vector<Tick>& ticks) {
  int widest = 0;
  for (const Tick& t : ticks) widest = std::max(widest, t.width);
  int margin = std::max(graph.min_left_margin, ticks.empty() ? 14 : widest + 14);
  int third = (graph.x2 - graph.x1) / 3;
  if (third < margin) margin = std::max(graph.min_left_margin, third);
  return margin;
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

// Each tick's grid line, and its label ending 6 px left of the plot.
void place_ticks(GraphLayout& layout, const GraphWidget& graph) {
  for (Tick& tick : layout.ticks) {
    tick.y = value_y(graph, layout.plot, tick.value);
    tick.label.x = layout.plot.px - tick.width - 6;
    tick.label.baseline = tick.y + 4;
    tick.label.width = tick.width;
  }
}

int label_step(const GraphWidget& graph, const Plot& plot) {
  return x_label_step(plot.pw, visible_count(graph));
}

// Where the x labels and their tick marks end: the visible points that have a label entry.
int x_label_end(const GraphWidget& graph) {
  return std::min(last_visible(graph), x_label_count(graph));
}

// Tick marks a step apart from the first visible point; labels each at least a step after the
// one placed before, so that a label stays with its point as the points move. A tick comes
// before a label at its point.
void place_x_labels(GraphLayout& layout, const GraphWidget& graph) {
  const Plot& plot = layout.plot;
  const int step = label_step(graph, plot);
  const int end = x_label_end(graph);
  int tick = first_visible(graph);
  for (int label = next_x_label(graph, tick, end, step); tick < end || label < end;) {
    if (tick <= label) {
      if (tick >= 0) layout.x_labels.push_back(XLabel{plot_x(graph, plot, tick), true, {}, 0, 0});
      tick += step;
      continue;
    }
    const int x = plot_x(graph, plot, label);
    std::string text = x_label(graph, label);
    const int width = text_width(layout.style.font, text);
    layout.x_labels.push_back(XLabel{x, false, std::move(text), x - width / 2, width});
    label = next_x_label(graph, label + step, end, step);
  }
}

// One entry a series, 16 px apart, over the plot's top left: its name and last value.
void place_legend(GraphLayout& layout, const GraphWidget& graph) {
  for (std::size_t k = 0; k < graph.series.size(); ++k) {
    const GraphSeries& s = graph.series[k];
    const int y = graph.y1 + 22 + 16 * static_cast<int>(k);
    std::string text = s.name;
    double value = 0;
    if (legend_value(graph, k, value)) text += " " + format_tick(value);
    layout.legend.push_back(LegendEntry{y, s.color, PlacedText{layout.plot.px + 32, y, text}});
  }
}

std::string series_readout(const GraphWidget& graph, std::size_t k, int j) {
  const GraphSeries& s = graph.series[k];
  if (j < 0) return "";
  if (s.kind == SeriesKind::line) {
    double value = 0;
    if (!series_value_at(graph, static_cast<int>(k), j, value)) return "";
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
  if (j >= 0 && j < x_label_count(graph)) text = x_label(graph, j);
  double fraction = static_cast<double>(graph.hover_y - plot.py) / plot.ph;
  text += "  v=" + format_tick(plot.range.hi - fraction * (plot.range.hi - plot.range.lo));
  for (std::size_t k = 0; k < graph.series.size(); ++k) text += series_readout(graph, k, j);
  return text;
}

bool hover_in_plot(const GraphWidget& graph, const Plot& plot) {
  return graph.hovering && plot.px <= graph.hover_x && graph.hover_x <= plot.px + plot.pw &&
         plot.py <= graph.hover_y && graph.hover_y <= plot.py + plot.ph;
}

// Right of the pointer, but held inside the plot, near the graph's top.
void place_readout(GraphLayout& layout, const GraphWidget& graph) {
  const Plot& plot = layout.plot;
  if (!hover_in_plot(graph, plot)) return;
  std::string text = readout_text(graph, plot);
  const int w = text_width(layout.style.font, text);
  const int bx = std::min(graph.hover_x + 12, plot.px + plot.pw - w - 10);
  layout.readout = Readout{true, rect_at(bx, graph.y1 + 12, w + 8, 16),
                           PlacedText{bx + 4, graph.y1 + 24, std::move(text)}};
}

GraphLayout lay_out(const GraphWidget& graph) {
  GraphLayout layout;
  layout.style = widget_style(graph);
  const YRange range = y_range(graph);
  layout.ticks = ticks_of(range, layout.style);
  layout.margin = left_margin_for(graph, layout.ticks);
  layout.plot = plot_rect(graph, range, layout.margin);
  place_ticks(layout, graph);
  place_x_labels(layout, graph);
  place_legend(layout, graph);
  place_readout(layout, graph);
  return layout;
}

// ---- The drawing

// What the drawing records with, beside the layout.
struct GraphPaint {
  DrawList& out;
  const GraphWidget& graph;
  const GraphLayout& layout;
  unsigned long bg = 0;
  unsigned long grid = 0;
  unsigned long axis = 0;
  std::vector<int> xs;  // plot_x of the visible points from the first on, shared by the lines
};

unsigned long pixel_of(const GraphWidget& graph, Rgb colour) {
  return rgb_pixel(graph.display, graph.screen, colour);
}

Pen line_pen(unsigned long pixel, int width = 1) { return Pen{pixel, width, false, 0}; }

void add_placed(const GraphPaint& paint, const PlacedText& placed) {
  const Style& style = paint.layout.style;
  if (placed.width < 0)
    add_font_text(paint.out, style.font, style.fg_pixel, placed.x, placed.baseline, placed.text);
  else
    add_font_text(paint.out, style.font, style.fg_pixel, placed.x, placed.baseline, placed.text,
                  placed.width);
}

void add_grid_and_ticks(const GraphPaint& paint) {
  const Plot& plot = paint.layout.plot;
  for (const Tick& tick : paint.layout.ticks) {
    add_line(paint.out, line_pen(paint.grid), plot.px, tick.y, plot.px + plot.pw, tick.y);
    add_placed(paint, tick.label);
  }
}

// A non-finite value leaves a gap: the points on either side start a polyline of their own, and
// a run of one point draws nothing.
void add_line_series(GraphPaint& paint, const GraphSeries& s) {
  const GraphWidget& graph = paint.graph;
  const Plot& plot = paint.layout.plot;
  const Pen pen = line_pen(pixel_of(graph, s.color), 2);
  const int first = std::max(first_visible(graph), 0);
  const int end = std::min(last_visible(graph), static_cast<int>(s.values.size()));
  for (int i = first + static_cast<int>(paint.xs.size()); i < end; ++i)
    paint.xs.push_back(plot_x(graph, plot, i));
  begin_polyline(paint.out);
  for (int i = first; i < end; ++i) {
    const double v = s.values[to_size(i)];
    if (!std::isfinite(v)) {
      end_polyline(paint.out, pen);
      begin_polyline(paint.out);
      continue;
    }
    add_point(paint.out, paint.xs[to_size(i - first)], value_y(graph, plot, v));
  }
  end_polyline(paint.out, pen);
}

void add_candle(const GraphPaint& paint, const GraphSeries& s, const Candle& c, int x) {
  const GraphWidget& graph = paint.graph;
  const Plot& plot = paint.layout.plot;
  const unsigned long pixel = pixel_of(graph, c.close >= c.open ? s.up_color : s.down_color);
  add_line(paint.out, line_pen(pixel), x, value_y(graph, plot, c.high), x,
           value_y(graph, plot, c.low));
  if (s.kind == SeriesKind::ohlc_bars) {
    const int k = std::max(1, truncate_pixel(plot.step * 0.35));
    const int open_y = value_y(graph, plot, c.open);
    const int close_y = value_y(graph, plot, c.close);
    add_line(paint.out, line_pen(pixel), x - k, open_y, x, open_y);
    add_line(paint.out, line_pen(pixel), x, close_y, x + k, close_y);
    return;
  }
  const int bw = std::max(1, truncate_pixel(plot.step * 0.6));
  const int top = value_y(graph, plot, std::max(c.open, c.close));
  const int height = std::max(1, value_y(graph, plot, std::min(c.open, c.close)) - top);
  add_fill(paint.out, pixel, rect_at(x - bw / 2, top, bw, height));
}

// A line read through the graph's kept points: the lines that join its pixel columns, two
// pixels wide as a line series draws, and each column's bar, one pixel wide and from its top
// value to its bottom one inclusive, so that bars side by side fill their columns once.
void add_kept_series(const GraphPaint& paint, std::size_t k,
                     const std::vector<PlotColumn>& columns) {
  const GraphWidget& graph = paint.graph;
  const Plot& plot = paint.layout.plot;
  ColumnStrokes strokes;
  kept_series_strokes(graph, static_cast<int>(k), columns, plot.px, strokes);
  std::vector<Rect> bars;
  for (const PlotStroke& s : strokes.bars) {
    const int top = value_y(graph, plot, s.va);
    bars.push_back(Rect{s.xa, top, s.xa + 1, value_y(graph, plot, s.vb) + 1});
  }
  std::vector<Segment> joins;
  for (const PlotStroke& s : strokes.joins)
    joins.push_back(Segment{s.xa, value_y(graph, plot, s.va), s.xb, value_y(graph, plot, s.vb)});
  const unsigned long pixel = pixel_of(graph, graph.series[k].color);
  if (!joins.empty()) add_lines(paint.out, line_pen(pixel, 2), joins.data(), joins.size());
  if (!bars.empty()) add_fills(paint.out, pixel, bars.data(), bars.size());
}

void add_series(GraphPaint& paint) {
  const GraphWidget& graph = paint.graph;
  const std::vector<PlotColumn> columns = kept_columns(graph, paint.layout.plot.step);
  for (std::size_t k = 0; k < graph.series.size(); ++k) {
    const GraphSeries& s = graph.series[k];
    if (s.kind == SeriesKind::line && reads_kept_points(graph)) {
      add_kept_series(paint, k, columns);
      continue;
    }
    if (s.kind == SeriesKind::line) {
      add_line_series(paint, s);
      continue;
    }
    const int end = std::min(last_visible(graph), static_cast<int>(s.candles.size()));
    for (int i = std::max(first_visible(graph), 0); i < end; ++i)
      add_candle(paint, s, s.candles[to_size(i)], plot_x(graph, paint.layout.plot, i));
  }
}

// Each mark stands on the x axis, below the lowest a line can reach: the automatic range keeps
// 6% of the plot's height free above the axis.
constexpr int mark_height = 7;
constexpr int mark_width = 2;

void add_marks(const GraphPaint& paint) {
  const Plot& plot = paint.layout.plot;
  const int top = plot.py + plot.ph - mark_height;
  for (const GraphMark& mark : paint.graph.marks) {
    const int x = position_x(paint.graph, mark.position, plot.step);
    if (x < plot.px || x + mark_width > plot.px + plot.pw) continue;
    add_fill(paint.out, pixel_of(paint.graph, mark.color),
             rect_at(x, top, mark_width, mark_height));
  }
}

// A tick mark takes the colour of what was drawn last: the axis's until a label is drawn, the
// text's after it.
void add_x_axis_and_labels(const GraphPaint& paint) {
  const Plot& plot = paint.layout.plot;
  const int axis_y = plot.py + plot.ph;
  add_line(paint.out, line_pen(paint.axis), plot.px, axis_y, plot.px + plot.pw, axis_y);
  unsigned long tick_pixel = paint.axis;
  const Style& style = paint.layout.style;
  for (const XLabel& label : paint.layout.x_labels) {
    if (label.tick) add_line(paint.out, line_pen(tick_pixel), label.x, axis_y, label.x, axis_y + 4);
    if (!style.font || label.text.empty()) continue;
    add_font_text(paint.out, style.font, style.fg_pixel, label.left, plot.py + plot.ph + 16,
                  label.text, label.width);
    tick_pixel = style.fg_pixel;
  }
}

void add_legend(const GraphPaint& paint) {
  const int px = paint.layout.plot.px;
  for (const LegendEntry& entry : paint.layout.legend) {
    add_line(paint.out, line_pen(pixel_of(paint.graph, entry.colour), 2), px + 8, entry.y - 4,
             px + 26, entry.y - 4);
    add_placed(paint, entry.text);
  }
}

void add_crosshair(const GraphPaint& paint) {
  const GraphLayout& layout = paint.layout;
  if (!layout.readout.shown) return;
  const Plot& plot = layout.plot;
  const GraphWidget& graph = paint.graph;
  const Pen dashed{paint.axis, 1, true, 0};
  add_line(paint.out, dashed, graph.hover_x, plot.py, graph.hover_x, plot.py + plot.ph);
  add_line(paint.out, dashed, plot.px, graph.hover_y, plot.px + plot.pw, graph.hover_y);
  const Rect& box = layout.readout.box;
  add_fill(paint.out, paint.bg, box);
  add_outline(paint.out, line_pen(paint.axis), box.left, box.top, box.width(), box.height());
  add_placed(paint, layout.readout.text);
}

}  // namespace

void record(GraphWidget& graph, DrawList& out) {
  start_widget_drawing(out, graph);
  if (!graph.visible) return;
  const GraphLayout layout = lay_out(graph);
  graph.left_margin = layout.margin;
  const Style& style = layout.style;
  GraphPaint paint{out,
                   graph,
                   layout,
                   pixel_of(graph, graph.bg_color),
                   pixel_of(graph, graph.grid_color),
                   pixel_of(graph, graph.axis_color),
                   {}};
  fill_color_box(out, style, widget_rect(graph),
                 ColourFill{graph.bg_color, true, 1.0, true, paint.bg});
  const bool rounded_face = out.color_box_antialiased;
  add_grid_and_ticks(paint);
  add_series(paint);
  add_marks(paint);
  add_x_axis_and_labels(paint);
  const Plot& plot = layout.plot;
  add_outline(out, line_pen(paint.axis), plot.px, plot.py, plot.pw, plot.ph);
  add_legend(paint);
  add_crosshair(paint);
  // An anti-aliased background already carries its ring.
  if (!rounded_face)
    add_outline(out, line_pen(style.outline_pixel), graph.x1, graph.y1, graph.x2 - graph.x1,
                graph.y2 - graph.y1);
}

void draw(GraphWidget& graph) {
  DrawList out;
  record(graph, out);
  draw_recorded(graph, out);
}
