// SPDX-License-Identifier: MIT
// Recording boxes: a rounded shape where the list may anti-alias, else flat fills and outlines
// with corner arcs of the style's radius.
#include "toolkit/shapes.h"

#include <algorithm>
#include <array>

#include "toolkit/rounded_rect.h"

namespace {

// Records a box either as one anti-aliased shape or as flat fills, lines and corner arcs,
// depending on the list, the style and the box size. Filling and stroking are separate calls
// linked through list.last_fill and list.last_fill_antialiased: the fill notes what it recorded,
// and a stroke of the same box may then be skipped, so the fill has to come first. Panels and
// button faces record both in one call. A box in its own colour reports its outcome through
// list.color_box_antialiased instead.
const int quarter = 90 * 64;

// The four quarter circles of a box with corners of diameter d: top left, top right, bottom
// right, bottom left.
std::array<Arc, 4> corner_arcs(const Rect& b, int d) {
  // Angles run anticlockwise from three o'clock in 64ths of a degree, as in X, so the top-left arc
  // sweeps from 90 to 180 degrees.
  return {Arc{b.left, b.top, d, d, 1 * quarter, quarter}, Arc{b.right - d, b.top, d, d, 0, quarter},
          Arc{b.right - d, b.bottom - d, d, d, 3 * quarter, quarter},
          Arc{b.left, b.bottom - d, d, d, 2 * quarter, quarter}};
}

bool may_antialias(const DrawList& list, const Style& style, const Rect& box) {
  // The fallback style from resolve_style is not loaded and therefore stays flat.
  return list.antialias && style.loaded && box.width() > 2 && box.height() > 2;
}

void add_face(DrawList& list, const Rect& box, const RoundedFace& face) {
  add_shape(list,
            PlacedShape{shape_params_for(box.width(), box.height(), face), box.left, box.top});
}

void draw_flat_panel(DrawList& list, const Style& style, const Rect& box) {
  // The fill goes first so that the outline lies on top. It also clears the anti-aliased flag on
  // this path, so the stroke is not skipped.
  fill_style_box(list, style, box);
  stroke_style_box(list, style, box);
}

}  // namespace

void fill_style_box(DrawList& list, const Style& style, const Rect& box) {
  list.last_fill = box;
  list.last_fill_antialiased = may_antialias(list, style, box);
  if (list.last_fill_antialiased) {
    add_face(list, box, style_face(style, panel_radius(style, box), 0.5));
    return;
  }
  const int w = box.width();
  const int h = box.height();
  const int r = style.corner_radius;
  // Corners need a side longer than 2 * r: radius 6 in a box 12 high gives a plain rectangle, 13
  // high gives rounded corners.
  if (!(r > 0 && 2 * r < std::min(w, h))) {
    add_fill(list, style.bg_pixel, box);
    return;
  }
  const int d = 2 * r;
  // Two overlapping strips leave only the r by r corners for the arcs. A 40 x 20 box with radius 5
  // gets strips of 30 x 20 and 40 x 10.
  add_fills(list, style.bg_pixel,
            {rect_at(box.left + r, box.top, w - d, h), rect_at(box.left, box.top + r, w, h - d)});
  const std::array<Arc, 4> corners = corner_arcs(box, d);
  add_fill_arcs(list, style.bg_pixel, corners.data(), corners.size());
}

void stroke_style_box(DrawList& list, const Style& style, const Rect& box) {
  const bool after_aa_fill = list.last_fill_antialiased && list.last_fill == box;
  // The note serves one stroke only; a second stroke of the same box is drawn.
  list.last_fill_antialiased = false;
  // The anti-aliased ring already is a one-pixel outline.
  if (after_aa_fill && style.border_width < 2) return;
  const Pen pen{style.outline_pixel, style.border_width, false, 0};
  const int r = style.corner_radius;
  const Rect& b = box;
  if (r <= 0) {
    add_outline(list, pen, b.left, b.top, b.width(), b.height());
    return;
  }
  // Each edge stops r short of its corners, where the arcs of diameter 2 * r join on.
  add_lines(list, pen,
            {Segment{b.left + r, b.top, b.right - r, b.top},
             Segment{b.right, b.top + r, b.right, b.bottom - r},
             Segment{b.left, b.top + r, b.left, b.bottom - r},
             Segment{b.left + r, b.bottom, b.right - r, b.bottom}});
  const std::array<Arc, 4> corners = corner_arcs(box, 2 * r);
  add_arcs(list, pen, corners.data(), corners.size());
}

void draw_panel(DrawList& list, const Style& style, const Rect& box) {
  if (may_antialias(list, style, box))
    add_face(list, box, style_face(style, panel_radius(style, box), 1.0));
  else
    draw_flat_panel(list, style, box);
}

void draw_button_face(DrawList& list, const Style& style, const Rect& box) {
  if (may_antialias(list, style, box))
    add_face(list, box, style_face(style, button_radius(style, box.width(), box.height()), 1.0));
  else
    draw_flat_panel(list, style, box);
}

void fill_color_box(DrawList& list, const Style& style, const Rect& box, const ColourFill& fill) {
  list.color_box_antialiased = false;
  // Unlike may_antialias, this does not need a loaded style; the ring colour is then derived from
  // the fill colour.
  if (list.antialias && fill.gradient && box.width() > 2 && box.height() > 2) {
    Rgb colour = fill.colour;
    if (fill.white_means_style && style.loaded && colour == Rgb{255, 255, 255}) colour = style.bg;
    const Rgb ring = style.loaded ? style.outline : darkened(colour, 0.22);
    add_face(list, box,
             RoundedFace{panel_radius(style, box), lighter(colour), darker(colour), ring,
                         fill.shadow_factor});
    list.color_box_antialiased = true;
    return;
  }
  // The flat path uses only fill.pixel, so the caller must set it to match the colour.
  add_fill(list, fill.pixel, box);
}
