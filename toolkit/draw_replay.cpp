// SPDX-License-Identifier: MIT
// Replaying a drawing through Xlib: each command with the GC values it needs, skipped where it
// cannot reach the pass's clip, and noted for the shapes that blend over it.
#include "toolkit/draw_replay.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "toolkit/aa_compositing.h"
#include "toolkit/draw_pass.h"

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
  if (c.op == DrawOp::shape) {
    pass.painted.push_back(
        PaintedArea{c.bounds, c.hollow, false, 0, true, list.shapes[c.first_item]});
  } else if (c.op != DrawOp::fill) {
    pass.painted.push_back(PaintedArea{c.bounds, c.hollow, false, 0, false, PlacedShape{}});
  } else {
    const int* v = values_of(list, c);
    for (std::uint32_t i = 0; i < c.value_count; i += 4)
      pass.painted.push_back(PaintedArea{rect_at(v[i], v[i + 1], v[i + 2], v[i + 3]), Rect{}, true,
                                         c.pen.pixel, false, PlacedShape{}});
  }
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
