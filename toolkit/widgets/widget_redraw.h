// SPDX-License-Identifier: MIT
// What a redraw pass needs to know of a widget kind beyond its drawing, so that it can repaint
// only where widgets changed. Every kind declares, beside its drawing code:
//   SignatureChange record_signature(const Kind&, std::string& recorded);
//   Rect paint_extent(const Kind&, const Rect& frame);  // every pixel its drawing can touch
// and, where it can say more than the safe defaults below:
//   Rect opaque_cover(const Kind&);           // what it paints opaquely before anything else
//   bool face_comes_first(const Kind&);       // its first drawing is its rounded face
//   RectList tail_extent(const Kind&, const Rect& extent);  // where the fields after the
//                                                           // signature's tail mark draw
//   WidgetExtents paint_extents(const Kind&, const Rect& frame);  // the paint extent and,
//                                                                 // apart, its body
#pragma once

#include "toolkit/rect.h"
#include "toolkit/widget_base.h"
#include "toolkit/widgets/widget_signature.h"

// The paint extent, and the part of it where the fields after the signature's body mark draw:
// what the extent holds beyond the body, the fields before the mark decide alone.
struct WidgetExtents {
  Rect all;
  Rect body;
};

// How far a box's drawing can reach past the widget's rectangle.
struct BoxReach {
  int side = 0;
  int up = 0;
  int down = 0;
};

// In the current look: a rounded box's shadow, or a flat box's wide outline.
BoxReach box_reach();

// The widget's rectangle grown by the box reach; with text that may run past its right edge,
// up to the frame's right edge. Empty for an invisible widget.
Rect box_extent(const WidgetBase& widget, bool text_may_overrun, const Rect& frame);

// The rectangle a flat widget fills with one opaque colour before it draws anything else;
// empty in the rounded look, where boxes blend with what lies beneath.
Rect flat_fill_area(const WidgetBase& widget);

// The safe defaults: nothing covered (the pass clears everything first), the face read back
// like any other box, and the whole extent repainted.
template <typename Widget>
Rect opaque_cover(const Widget&) {
  return Rect{};
}
template <typename Widget>
bool face_comes_first(const Widget&) {
  return false;
}
template <typename Widget>
RectList tail_extent(const Widget&, const Rect& extent) {
  RectList all;
  add(all, extent);
  return all;
}
template <typename Widget>
WidgetExtents paint_extents(const Widget& widget, const Rect& frame) {
  const Rect extent = paint_extent(widget, frame);
  return WidgetExtents{extent, extent};
}
