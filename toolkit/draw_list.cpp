// SPDX-License-Identifier: MIT
// Recording draw commands with their bounds, comparing two drawings, and replaying one.
#include "toolkit/draw_list.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

#include "toolkit/aa_compositing.h"
#include "toolkit/draw_pass.h"

namespace {

// ---- Recording

// What the protocol keeps of a coordinate and of a size.
int coordinate(int v) { return static_cast<std::int16_t>(v); }
int extent(int v) { return static_cast<std::uint16_t>(static_cast<unsigned>(v)); }

// How far a stroke of this width reaches from its path, and how far a polyline's mitred join
// can: X mitres corners down to 11 degrees, (width / 2) / sin(5.5 degrees) past the point.
int stroke_reach(int width) { return width / 2 + 1; }
int join_reach(int width) { return width == 0 ? 1 : (width * 21 + 3) / 4 + 1; }

std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x100000001b3ull; }

std::uint64_t hash_of(const DrawList& list, const DrawCommand& c) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint64_t v : {std::uint64_t(c.op), std::uint64_t(c.pen.pixel),
                          std::uint64_t(c.pen.line_width), std::uint64_t(c.pen.dashed),
                          std::uint64_t(c.pen.font)})
    h = mix(h, v);
  for (std::uint32_t i = 0; i < c.value_count; ++i)
    h = mix(h, static_cast<std::uint32_t>(list.values[c.first_value + i]));
  if (c.op == DrawOp::text) {
    for (std::uint32_t i = 0; i < c.item_count; ++i)
      h = mix(h, static_cast<unsigned char>(list.text[c.first_item + i]));
  } else if (c.op == DrawOp::shape) {
    for (std::uint32_t i = 0; i < c.item_count; ++i)
      h = mix(h, ShapeParamsHash{}(list.shapes[c.first_item + i].params));
  }
  return h;
}

// Starts a command whose values and items follow; finish() closes it.
DrawCommand& open(DrawList& list, DrawOp op, const Pen& pen) {
  DrawCommand c;
  c.op = op;
  c.pen = pen;
  c.first_value = static_cast<std::uint32_t>(list.values.size());
  c.first_item = static_cast<std::uint32_t>(op == DrawOp::text ? list.text.size()
                                                                : list.shapes.size());
  list.commands.push_back(c);
  return list.commands.back();
}

void finish(DrawList& list, const Rect& bounds, const Rect& hollow = Rect{}) {
  DrawCommand& c = list.commands.back();
  c.value_count = static_cast<std::uint32_t>(list.values.size()) - c.first_value;
  c.item_count = static_cast<std::uint32_t>(c.op == DrawOp::text ? list.text.size()
                                                                  : list.shapes.size()) -
                 c.first_item;
  c.bounds = bounds;
  c.hollow = hollow;
  c.hash = hash_of(list, c);
}

// Appends a box as (x, y, w, h) and gives it back as the protocol takes it.
Rect push_box(DrawList& list, int x, int y, int w, int h) {
  const int v[4] = {coordinate(x), coordinate(y), extent(w), extent(h)};
  list.values.insert(list.values.end(), v, v + 4);
  return rect_at(v[0], v[1], v[2], v[3]);
}

void push_arc(DrawList& list, const Arc& a, Rect& bounds) {
  bounds = united(bounds, push_box(list, a.x, a.y, a.w, a.h));
  list.values.push_back(coordinate(a.angle));
  list.values.push_back(coordinate(a.extent));
}

// The box spanned by the points (x, y) of the values from `first` on, a pixel wide each.
Rect span_of_points(const DrawList& list, std::size_t first) {
  Rect span{list.values[first], list.values[first + 1], list.values[first],
            list.values[first + 1]};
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

void add_fills(DrawList& list, unsigned long pixel, const std::vector<Rect>& boxes) {
  open(list, DrawOp::fill, Pen{pixel, 0, false, 0});
  Rect bounds;
  for (const Rect& b : boxes) bounds = united(bounds, push_box(list, b.left, b.top, b.width(), b.height()));
  finish(list, bounds);
}

void add_fill_arcs(DrawList& list, unsigned long pixel, const std::vector<Arc>& arcs) {
  open(list, DrawOp::fill_arcs, Pen{pixel, 0, false, 0});
  Rect bounds;
  for (const Arc& a : arcs) push_arc(list, a, bounds);
  finish(list, grown(bounds, 1));
}

void add_line(DrawList& list, const Pen& pen, int xa, int ya, int xb, int yb) {
  add_lines(list, pen, {Segment{xa, ya, xb, yb}});
}

void add_lines(DrawList& list, const Pen& pen, const std::vector<Segment>& lines) {
  open(list, DrawOp::lines, pen);
  const std::size_t first = list.values.size();
  for (const Segment& s : lines)
    for (int v : {s.xa, s.ya, s.xb, s.yb}) list.values.push_back(coordinate(v));
  finish(list, grown(span_of_points(list, first), stroke_reach(pen.line_width)));
}

void add_outline(DrawList& list, const Pen& pen, int x, int y, int w, int h) {
  open(list, DrawOp::outline, pen);
  const Rect path = push_box(list, x, y, w, h);
  const int reach = stroke_reach(pen.line_width);
  finish(list, grown(Rect{path.left, path.top, path.right + 1, path.bottom + 1}, reach),
         Rect{path.left + reach, path.top + reach, path.right - reach + 1,
              path.bottom - reach + 1});
}

void add_arcs(DrawList& list, const Pen& pen, const std::vector<Arc>& arcs) {
  open(list, DrawOp::arcs, pen);
  Rect bounds;
  for (const Arc& a : arcs) push_arc(list, a, bounds);
  finish(list, grown(bounds, stroke_reach(pen.line_width) + 1));
}

void begin_polyline(DrawList& list) { open(list, DrawOp::polyline, Pen{}); }

void add_point(DrawList& list, int x, int y) {
  list.values.push_back(coordinate(x));
  list.values.push_back(coordinate(y));
}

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
  if (ca.hash != cb.hash || ca.op != cb.op || ca.value_count != cb.value_count ||
      ca.item_count != cb.item_count || ca.pen.pixel != cb.pen.pixel ||
      ca.pen.line_width != cb.pen.line_width || ca.pen.dashed != cb.pen.dashed ||
      ca.pen.font != cb.pen.font)
    return false;
  if (!std::equal(values_of(a, ca), values_of(a, ca) + ca.value_count, values_of(b, cb)))
    return false;
  if (ca.op == DrawOp::text)
    return a.text.compare(ca.first_item, ca.item_count, b.text, cb.first_item, cb.item_count) == 0;
  if (ca.op != DrawOp::shape) return true;
  for (std::uint32_t i = 0; i < ca.item_count; ++i)
    if (!(a.shapes[ca.first_item + i].params == b.shapes[cb.first_item + i].params)) return false;
  return true;
}

std::size_t find_equal(const DrawList& before, std::size_t from, const DrawList& now,
                       std::size_t k) {
  // Far beyond, a partner would mostly pass over commands that have partners of their own.
  constexpr std::size_t lookahead = 64;
  const std::size_t end = std::min(before.commands.size(), from + lookahead);
  for (std::size_t j = from; j < end; ++j)
    if (same_command(before, before.commands[j], now, now.commands[k])) return j;
  return before.commands.size();
}

int areas_of(const DrawCommand& c, Rect (&parts)[4]) {
  const Rect& b = c.bounds;
  const Rect in = intersect(c.hollow, b);
  if (in.empty()) {
    parts[0] = b;
    return b.empty() ? 0 : 1;
  }
  parts[0] = Rect{b.left, b.top, b.right, in.top};
  parts[1] = Rect{b.left, in.bottom, b.right, b.bottom};
  parts[2] = Rect{b.left, in.top, in.left, in.bottom};
  parts[3] = Rect{in.right, in.top, b.right, in.bottom};
  return 4;
}

// ---- Replaying

namespace {

constexpr unsigned long pen_mask = GCForeground | GCLineWidth | GCLineStyle | GCFont;

// What the GC holds; Xlib keeps it on the client side, so reading it waits for nothing.
Pen pen_in(const DrawPass& pass) {
  XGCValues v;
  XGetGCValues(pass.display, pass.gc, pen_mask, &v);
  return Pen{v.foreground, v.line_width, v.line_style != LineSolid, v.font};
}

bool draws_lines(DrawOp op) {
  return op == DrawOp::lines || op == DrawOp::outline || op == DrawOp::arcs ||
         op == DrawOp::polyline;
}

// Sets the GC values the command draws with where they differ from what it holds. The font
// goes in a request of its own: one the server refuses then leaves the colour as asked.
void take_pen(const DrawPass& pass, Pen& held, const DrawCommand& c) {
  if (c.op == DrawOp::shape) return;
  if (c.op == DrawOp::text && held.font != c.pen.font) XSetFont(pass.display, pass.gc, c.pen.font);
  XGCValues v;
  unsigned long mask = 0;
  if (held.pixel != c.pen.pixel) mask |= GCForeground;
  if (draws_lines(c.op) && held.line_width != c.pen.line_width) mask |= GCLineWidth;
  if (draws_lines(c.op) && held.dashed != c.pen.dashed) mask |= GCLineStyle;
  v.foreground = c.pen.pixel;
  v.line_width = c.pen.line_width;
  v.line_style = c.pen.dashed ? LineOnOffDash : LineSolid;
  if (mask) XChangeGC(pass.display, pass.gc, mask, &v);
  held = Pen{c.pen.pixel, draws_lines(c.op) ? c.pen.line_width : held.line_width,
             draws_lines(c.op) ? c.pen.dashed : held.dashed,
             c.op == DrawOp::text ? c.pen.font : held.font};
}

bool reaches_clip(const DrawPass& pass, const DrawCommand& c) {
  if (!pass.clip) return true;
  Rect parts[4];
  const int n = areas_of(c, parts);
  for (int i = 0; i < n; ++i)
    if (XRectInRegion(pass.clip, parts[i].left, parts[i].top,
                      static_cast<unsigned>(parts[i].width()),
                      static_cast<unsigned>(parts[i].height())) != RectangleOut)
      return true;
  return false;
}

template <typename Item, typename Make>
std::vector<Item> items(const int* v, std::uint32_t count, std::uint32_t per_item, Make make) {
  std::vector<Item> out;
  out.reserve(count / per_item);
  for (std::uint32_t i = 0; i < count; i += per_item) out.push_back(make(v + i));
  return out;
}

XRectangle rectangle(const int* v) {
  return XRectangle{static_cast<short>(v[0]), static_cast<short>(v[1]),
                    static_cast<unsigned short>(v[2]), static_cast<unsigned short>(v[3])};
}

XArc arc(const int* v) {
  return XArc{static_cast<short>(v[0]), static_cast<short>(v[1]), static_cast<unsigned short>(v[2]),
              static_cast<unsigned short>(v[3]), static_cast<short>(v[4]), static_cast<short>(v[5])};
}

XSegment segment(const int* v) {
  return XSegment{static_cast<short>(v[0]), static_cast<short>(v[1]), static_cast<short>(v[2]),
                  static_cast<short>(v[3])};
}

XPoint point(const int* v) { return XPoint{static_cast<short>(v[0]), static_cast<short>(v[1])}; }

void run(DrawPass& pass, const DrawList& list, const DrawCommand& c) {
  Display* d = pass.display;
  const int* v = values_of(list, c);
  const std::uint32_t n = c.value_count;
  switch (c.op) {
    case DrawOp::fill: {
      auto boxes = items<XRectangle>(v, n, 4, rectangle);
      XFillRectangles(d, pass.target, pass.gc, boxes.data(), static_cast<int>(boxes.size()));
      break;
    }
    case DrawOp::fill_arcs: {
      auto arcs = items<XArc>(v, n, 6, arc);
      XFillArcs(d, pass.target, pass.gc, arcs.data(), static_cast<int>(arcs.size()));
      break;
    }
    case DrawOp::lines: {
      auto lines = items<XSegment>(v, n, 4, segment);
      XDrawSegments(d, pass.target, pass.gc, lines.data(), static_cast<int>(lines.size()));
      break;
    }
    case DrawOp::outline:
      XDrawRectangle(d, pass.target, pass.gc, v[0], v[1], static_cast<unsigned>(v[2]),
                     static_cast<unsigned>(v[3]));
      break;
    case DrawOp::arcs: {
      auto arcs = items<XArc>(v, n, 6, arc);
      XDrawArcs(d, pass.target, pass.gc, arcs.data(), static_cast<int>(arcs.size()));
      break;
    }
    case DrawOp::polyline: {
      auto points = items<XPoint>(v, n, 2, point);
      XDrawLines(d, pass.target, pass.gc, points.data(), static_cast<int>(points.size()),
                 CoordModeOrigin);
      break;
    }
    case DrawOp::text:
      XDrawString(d, pass.target, pass.gc, v[0], v[1], list.text.data() + c.first_item,
                  static_cast<int>(c.item_count));
      break;
    case DrawOp::shape:
      composite_shape(pass, list.shapes[c.first_item]);
      break;
  }
}

// What the command leaves for the shapes after it to blend over.
void note_painted(DrawPass& pass, const DrawList& list, const DrawCommand& c) {
  if (c.op != DrawOp::fill) {
    const PlacedShape* shape = c.op == DrawOp::shape ? &list.shapes[c.first_item] : nullptr;
    pass.painted.push_back(PaintedArea{c.bounds, c.hollow, false, 0, shape});
    return;
  }
  const int* v = values_of(list, c);
  for (std::uint32_t i = 0; i < c.value_count; i += 4)
    pass.painted.push_back(
        PaintedArea{rect_at(v[i], v[i + 1], v[i + 2], v[i + 3]), Rect{}, true, c.pen.pixel, nullptr});
}

}  // namespace

void replay(DrawPass& pass, const DrawList& list) {
  if (list.commands.empty()) return;
  Pen held = pen_in(pass);
  for (const DrawCommand& c : list.commands) {
    if (!reaches_clip(pass, c)) continue;
    take_pen(pass, held, c);
    run(pass, list, c);
    note_painted(pass, list, c);
  }
}
