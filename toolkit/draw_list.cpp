// SPDX-License-Identifier: MIT
// Recording draw commands with their bounds, and comparing two drawings.
#include "toolkit/draw_list.h"

#include <algorithm>
#include <cstring>


namespace {

// ---- Recording

// What the protocol keeps of a coordinate and of a size.
int coordinate(int v) { return static_cast<std::int16_t>(v); }
int extent(int v) { return static_cast<std::uint16_t>(static_cast<unsigned>(v)); }

// How far a stroke of this width reaches from its path, and how far a polyline's mitred join
// can: X mitres corners down to 11 degrees, (width / 2) / sin(5.5 degrees) past the point.
int stroke_reach(int width) { return width / 2 + 1; }
int join_reach(int width) { return width == 0 ? 1 : (width * 21 + 3) / 4 + 1; }

// Starts a command whose values and items follow; finish() closes it.
void open(DrawList& list, DrawOp op, const Pen& pen) {
  DrawCommand& c = list.commands.emplace_back();
  c.op = op;
  c.pen = pen;
  c.first_value = static_cast<std::uint32_t>(list.values.size());
  c.first_item =
      static_cast<std::uint32_t>(op == DrawOp::text ? list.text.size() : list.shapes.size());
}

void finish(DrawList& list, const Rect& bounds, const Rect& hollow = Rect{}) {
  DrawCommand& c = list.commands.back();
  c.value_count = static_cast<std::uint32_t>(list.values.size()) - c.first_value;
  c.item_count =
      static_cast<std::uint32_t>(c.op == DrawOp::text ? list.text.size() : list.shapes.size()) -
      c.first_item;
  c.bounds = bounds;
  c.hollow = hollow;
  list.bounds = united(list.bounds, bounds);
}

// Appends a box as (x, y, w, h) and gives it back as the protocol takes it.
Rect push_box(DrawList& list, int x, int y, int w, int h) {
  const Rect box = rect_at(coordinate(x), coordinate(y), extent(w), extent(h));
  list.values.push_back(box.left);
  list.values.push_back(box.top);
  list.values.push_back(box.width());
  list.values.push_back(box.height());
  return box;
}

void push_arc(DrawList& list, const Arc& a, Rect& bounds) {
  bounds = united(bounds, push_box(list, a.x, a.y, a.w, a.h));
  list.values.push_back(coordinate(a.angle));
  list.values.push_back(coordinate(a.extent));
}

// The box spanned by the points (x, y) of the values from `first` on, a pixel wide each.
Rect span_of_points(const DrawList& list, std::size_t first) {
  Rect span{list.values[first], list.values[first + 1], list.values[first], list.values[first + 1]};
  for (std::size_t i = first; i + 1 < list.values.size(); i += 2) {
    span.left = std::min(span.left, list.values[i]);
    span.right = std::max(span.right, list.values[i]);
    span.top = std::min(span.top, list.values[i + 1]);
    span.bottom = std::max(span.bottom, list.values[i + 1]);
  }
  return Rect{span.left, span.top, span.right + 1, span.bottom + 1};
}

}  // namespace

void start_drawing(DrawList& list, bool antialias) {
  list.commands.clear();
  list.bounds = Rect{};
  list.values.clear();
  list.text.clear();
  list.shapes.clear();
  list.antialias = antialias;
  list.last_fill_antialiased = false;
  list.color_box_antialiased = false;
}

void add_fill(DrawList& list, unsigned long pixel, const Rect& box) {
  add_fills(list, pixel, {box});
}

void add_fills(DrawList& list, unsigned long pixel, std::initializer_list<Rect> boxes) {
  open(list, DrawOp::fill, Pen{pixel, 0, false, 0});
  Rect bounds;
  for (const Rect& b : boxes)
    bounds = united(bounds, push_box(list, b.left, b.top, b.width(), b.height()));
  finish(list, bounds);
}

void add_fill_arcs(DrawList& list, unsigned long pixel, const Arc* arcs, std::size_t count) {
  open(list, DrawOp::fill_arcs, Pen{pixel, 0, false, 0});
  Rect bounds;
  for (std::size_t i = 0; i < count; ++i) push_arc(list, arcs[i], bounds);
  finish(list, grown(bounds, 1));
}

void add_line(DrawList& list, const Pen& pen, int xa, int ya, int xb, int yb) {
  add_lines(list, pen, {Segment{xa, ya, xb, yb}});
}

void add_lines(DrawList& list, const Pen& pen, std::initializer_list<Segment> lines) {
  open(list, DrawOp::lines, pen);
  const std::size_t first = list.values.size();
  for (const Segment& s : lines) {
    list.values.push_back(coordinate(s.xa));
    list.values.push_back(coordinate(s.ya));
    list.values.push_back(coordinate(s.xb));
    list.values.push_back(coordinate(s.yb));
  }
  finish(list, grown(span_of_points(list, first), stroke_reach(pen.line_width)));
}

void add_outline(DrawList& list, const Pen& pen, int x, int y, int w, int h) {
  open(list, DrawOp::outline, pen);
  const Rect path = push_box(list, x, y, w, h);
  const int reach = stroke_reach(pen.line_width);
  finish(
      list, grown(Rect{path.left, path.top, path.right + 1, path.bottom + 1}, reach),
      Rect{path.left + reach, path.top + reach, path.right - reach + 1, path.bottom - reach + 1});
}

void add_arcs(DrawList& list, const Pen& pen, const Arc* arcs, std::size_t count) {
  open(list, DrawOp::arcs, pen);
  Rect bounds;
  for (std::size_t i = 0; i < count; ++i) push_arc(list, arcs[i], bounds);
  finish(list, grown(bounds, stroke_reach(pen.line_width) + 1));
}

void begin_polyline(DrawList& list) { open(list, DrawOp::polyline, Pen{}); }

void end_polyline(DrawList& list, const Pen& pen) {
  DrawCommand& c = list.commands.back();
  if (list.values.size() - c.first_value < 4) {  // a single point draws nothing
    list.values.resize(c.first_value);
    list.commands.pop_back();
    return;
  }
  c.pen = pen;
  finish(list, grown(span_of_points(list, c.first_value), join_reach(pen.line_width)));
}

void add_text(DrawList& list, const Pen& pen, int x, int baseline, const std::string& text,
              const Rect& ink) {
  if (text.empty()) return;
  open(list, DrawOp::text, pen);
  list.values.push_back(coordinate(x));
  list.values.push_back(coordinate(baseline));
  list.text += text;
  finish(list, ink);
}

void add_shape(DrawList& list, const PlacedShape& shape) {
  open(list, DrawOp::shape, Pen{});
  const ShapeImage& image = cached_shape(shape.params);
  list.values.push_back(shape.left);
  list.values.push_back(shape.top);
  list.shapes.push_back(shape);
  finish(list, moved(image.ink, shape.left - image.margin, shape.top - image.margin));
}

// ---- Comparing

bool same_command(const DrawList& a, const DrawCommand& ca, const DrawList& b,
                  const DrawCommand& cb) {
  if (ca.op != cb.op || ca.value_count != cb.value_count || ca.item_count != cb.item_count ||
      ca.pen.pixel != cb.pen.pixel || ca.pen.line_width != cb.pen.line_width ||
      ca.pen.dashed != cb.pen.dashed || ca.pen.font != cb.pen.font)
    return false;
  const int* va = values_of(a, ca);
  const int* vb = values_of(b, cb);
  if (ca.value_count > 8) {
    if (std::memcmp(va, vb, ca.value_count * sizeof(int)) != 0) return false;
  } else {
    for (std::uint32_t i = 0; i < ca.value_count; ++i)
      if (va[i] != vb[i]) return false;
  }
  if (ca.op == DrawOp::text)
    return std::memcmp(a.text.data() + ca.first_item, b.text.data() + cb.first_item,
                       ca.item_count) == 0;
  return ca.op != DrawOp::shape || a.shapes[ca.first_item].params == b.shapes[cb.first_item].params;
}

bool same_drawing(const DrawList& a, const DrawList& b) {
  if (a.commands.size() != b.commands.size() || a.values != b.values || a.text != b.text ||
      a.shapes.size() != b.shapes.size())
    return false;
  for (std::size_t i = 0; i < a.commands.size(); ++i) {
    const DrawCommand& ca = a.commands[i];
    const DrawCommand& cb = b.commands[i];
    if (ca.op != cb.op || ca.value_count != cb.value_count || ca.item_count != cb.item_count ||
        ca.pen.pixel != cb.pen.pixel || ca.pen.line_width != cb.pen.line_width ||
        ca.pen.dashed != cb.pen.dashed || ca.pen.font != cb.pen.font)
      return false;
  }
  for (std::size_t i = 0; i < a.shapes.size(); ++i)
    if (!(a.shapes[i].params == b.shapes[i].params)) return false;
  return true;
}

std::size_t find_near(const DrawList& in, std::size_t from, const DrawList& of, std::size_t k) {
  constexpr std::size_t window = 8;
  const std::size_t end = std::min(in.commands.size(), from + window);
  for (std::size_t j = from; j < end; ++j)
    if (same_command(in, in.commands[j], of, of.commands[k])) return j;
  return in.commands.size();
}

Rect ground_of(const DrawList& list) {
  if (list.commands.empty()) return Rect{};
  const DrawCommand& first = list.commands.front();
  return first.op == DrawOp::fill && first.value_count == 4 ? first.bounds : Rect{};
}
