// SPDX-License-Identifier: MIT
// Replaying a drawing through Xlib: each command with the GC values it needs, skipped where it
// cannot reach the pass's clip, and noted for the shapes that blend over it.
#include "toolkit/draw_replay.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>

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

// Whether the command can change a pixel of the clip.
bool reaches(const RectSet& clip, const DrawCommand& c) {
  if (!meets(clip, c.bounds)) return false;
  if (c.hollow.empty()) return true;
  Rect parts[4];
  for (int i = areas_of(c, parts); i-- > 0;)
    if (meets(clip, parts[i])) return true;
  return false;
}

// A command's values lie as the X items it draws: shorts in the items' field order, which Xlib
// only copies into its request.
static_assert(sizeof(XRectangle) == 4 * sizeof(std::int16_t) && sizeof(XSegment) == sizeof(XRectangle));
static_assert(sizeof(XArc) == 6 * sizeof(std::int16_t) && sizeof(XPoint) == 2 * sizeof(std::int16_t));

template <typename Item>
Item* items_of(const DrawList& list, const DrawCommand& c) {
  return reinterpret_cast<Item*>(const_cast<std::int16_t*>(values_of(list, c)));
}

template <typename Item>
int count_of(const DrawCommand& c) {
  return static_cast<int>(c.value_count * sizeof(std::int16_t) / sizeof(Item));
}

void run(DrawPass& pass, const DrawList& list, const DrawCommand& c) {
  Display* d = pass.display;
  const Drawable to = pass.target;
  GC gc = pass.gc;
  const std::int16_t* v = values_of(list, c);
  switch (c.op) {
    case DrawOp::fill:
      XFillRectangles(d, to, gc, items_of<XRectangle>(list, c), count_of<XRectangle>(c));
      break;
    case DrawOp::fill_arcs: XFillArcs(d, to, gc, items_of<XArc>(list, c), count_of<XArc>(c)); break;
    case DrawOp::lines:
      XDrawSegments(d, to, gc, items_of<XSegment>(list, c), count_of<XSegment>(c));
      break;
    case DrawOp::outline:
      XDrawRectangle(d, to, gc, v[0], v[1], static_cast<std::uint16_t>(v[2]),
                     static_cast<std::uint16_t>(v[3]));
      break;
    case DrawOp::arcs: XDrawArcs(d, to, gc, items_of<XArc>(list, c), count_of<XArc>(c)); break;
    case DrawOp::polyline:  // joined: one request, however many
      XDrawLines(d, to, gc, items_of<XPoint>(list, c), count_of<XPoint>(c), CoordModeOrigin);
      break;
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
    const std::int16_t* v = values_of(list, c);
    for (std::uint32_t i = 0; i < c.value_count; i += 4)
      pass.painted.push_back(PaintedArea{rect_at(v[i], v[i + 1], static_cast<std::uint16_t>(v[i + 2]),
                                                 static_cast<std::uint16_t>(v[i + 3])),
                                         Rect{}, true, c.pen.pixel, false, PlacedShape{}});
  }
}

}  // namespace

void replay(DrawPass& pass, const DrawList& list) {
  std::optional<Pen> held;  // read from the GC once a command is drawn
  for (const DrawCommand& c : list.commands) {
    if (pass.clip && !reaches(*pass.clip, c)) continue;
    if (!held) held = pen_in(pass);
    take_pen(pass, *held, c);
    run(pass, list, c);
    note_painted(pass, list, c);
  }
}
