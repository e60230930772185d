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
  const DrawCommand& wanted = of.commands[k];
  for (std::size_t j = from; j < end; ++j)
    if (may_be_same(in, in.commands[j], of, wanted) && same_command(in, in.commands[j], of, wanted))
      return j;
  return in.commands.size();
}

Rect ground_of(const DrawList& list) {
  if (list.commands.empty()) return Rect{};
  const DrawCommand& first = list.commands.front();
  return first.op == DrawOp::fill && first.value_count == 4 ? first.bounds : Rect{};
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

// Whether the command can change a pixel of the clip (of the part of it that `clip` holds).
bool reaches(const RectSet& clip, const DrawCommand& c) {
  Rect parts[4];
  for (int i = areas_of(c, parts); i-- > 0;)
    if (meets(clip, parts[i])) return true;
  return false;
}

// The clip's rectangles that reach into `area`, still in bands.
RectSet clip_near(const RectSet& clip, const Rect& area) {
  RectSet near;
  for (const Rect& r : clip.rects)
    if (!intersect(r, area).empty()) {
      near.rects.push_back(r);
      near.box = united(near.box, r);
    }
  return near;
}

// Calls draw(items, n) over the command's values made into X items, a bounded batch at a time:
// the calls that take several rectangles, segments or arcs draw each one alone.
template <typename Item, typename Make, typename Draw>
void in_batches(const int* v, std::uint32_t count, std::uint32_t per_item, Make make, Draw draw) {
  constexpr std::uint32_t batch = 64;
  Item items[batch];
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < count; i += per_item) {
    items[n++] = make(v + i);
    if (n == batch || i + per_item >= count) {
      draw(items, static_cast<int>(n));
      n = 0;
    }
  }
}

XRectangle rectangle(const int* v) {
  return XRectangle{static_cast<short>(v[0]), static_cast<short>(v[1]),
                    static_cast<unsigned short>(v[2]), static_cast<unsigned short>(v[3])};
}

XArc arc(const int* v) {
  return XArc{static_cast<short>(v[0]),          static_cast<short>(v[1]),
              static_cast<unsigned short>(v[2]), static_cast<unsigned short>(v[3]),
              static_cast<short>(v[4]),          static_cast<short>(v[5])};
}

XSegment segment(const int* v) {
  return XSegment{static_cast<short>(v[0]), static_cast<short>(v[1]), static_cast<short>(v[2]),
                  static_cast<short>(v[3])};
}

XPoint point(const int* v) { return XPoint{static_cast<short>(v[0]), static_cast<short>(v[1])}; }

void run(DrawPass& pass, const DrawList& list, const DrawCommand& c) {
  Display* d = pass.display;
  const Drawable to = pass.target;
  GC gc = pass.gc;
  const int* v = values_of(list, c);
  const std::uint32_t n = c.value_count;
  switch (c.op) {
    case DrawOp::fill:
      in_batches<XRectangle>(v, n, 4, rectangle,
                             [&](XRectangle* r, int k) { XFillRectangles(d, to, gc, r, k); });
      break;
    case DrawOp::fill_arcs:
      in_batches<XArc>(v, n, 6, arc, [&](XArc* a, int k) { XFillArcs(d, to, gc, a, k); });
      break;
    case DrawOp::lines:
      in_batches<XSegment>(v, n, 4, segment,
                           [&](XSegment* s, int k) { XDrawSegments(d, to, gc, s, k); });
      break;
    case DrawOp::outline:
      XDrawRectangle(d, to, gc, v[0], v[1], static_cast<unsigned>(v[2]),
                     static_cast<unsigned>(v[3]));
      break;
    case DrawOp::arcs:
      in_batches<XArc>(v, n, 6, arc, [&](XArc* a, int k) { XDrawArcs(d, to, gc, a, k); });
      break;
    case DrawOp::polyline: {
      std::vector<XPoint> points;  // joined: one request, however many
      points.reserve(n / 2);
      for (std::uint32_t i = 0; i < n; i += 2) points.push_back(point(v + i));
      XDrawLines(d, to, gc, points.data(), static_cast<int>(points.size()), CoordModeOrigin);
      break;
    }
    case DrawOp::text:
      XDrawString(d, to, gc, v[0], v[1], list.text.data() + c.first_item,
                  static_cast<int>(c.item_count));
      break;
    case DrawOp::shape: composite_shape(pass, list.shapes[c.first_item]); break;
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
    pass.painted.push_back(PaintedArea{rect_at(v[i], v[i + 1], v[i + 2], v[i + 3]), Rect{}, true,
                                       c.pen.pixel, nullptr});
}

}  // namespace

void replay(DrawPass& pass, const DrawList& list) {
  if (list.commands.empty()) return;
  const RectSet near = pass.clip ? clip_near(*pass.clip, list.bounds) : RectSet{};
  if (pass.clip && near.rects.empty()) return;
  Pen held = pen_in(pass);
  for (const DrawCommand& c : list.commands) {
    if (pass.clip && !reaches(near, c)) continue;
    take_pen(pass, held, c);
    run(pass, list, c);
    note_painted(pass, list, c);
  }
}
