// SPDX-License-Identifier: MIT
// Box primitives every widget draws with: flat Xlib fills and outlines, or in the rounded look
// anti-aliased shapes composited over the pass target's pixels.
#pragma once

#include <vector>

#include "toolkit/draw_pass.h"
#include "toolkit/rect.h"
#include "toolkit/rgb.h"
#include "toolkit/style.h"

// The look of one anti-aliased rounded box.
struct RoundedFace {
  int radius = 0;
  Rgb top;
  Rgb bottom;
  Rgb ring;
  double shadow_factor = 0;
};

// True when it drew (or the shape lies wholly outside the target); false: draw flat instead.
// Composites over the target's own pixels; when they cannot be read back (a window that is
// not viewable) it paints the opaque variant over the backdrop colour instead.
bool render_rounded_aa(DrawPass& pass, const Rect& box, const RoundedFace& face);

void fill_style_box(DrawPass& pass, const Style& style, const Rect& box);
void stroke_style_box(DrawPass& pass, const Style& style, const Rect& box);
void draw_panel(DrawPass& pass, const Style& style, const Rect& box);
void draw_button_face(DrawPass& pass, const Style& style, const Rect& box);

// Rounded boxes in the style's look that a widget draws one after the other, as draw_panel
// would, over `fill`: an area it has just filled with `pixel`, on which nothing else is drawn
// but the `foreign` rectangles (its texts, say, drawn after). Where all that the pass shows of
// them lies inside the fill and outside the foreign rectangles, they are blended together once,
// kept in the pass's cache and copied: true. False: the caller draws them one by one.
bool draw_panels_over_fill(DrawPass& pass, const Style& style, const std::vector<Rect>& boxes,
                           const Rect& fill, unsigned long pixel, const std::vector<Rect>& foreign);

// A box in a colour of the widget's own rather than the style's.
struct ColourFill {
  Rgb colour;
  bool gradient = false;  // the rounded look draws it as an anti-aliased gradient box
  double shadow_factor = 0;
  bool white_means_style = false;  // white stands for the style's background in that look
};

// The flat fill uses the GC's current foreground, which the caller sets to the colour's pixel
// beforehand. Sets pass.color_box_antialiased to what it drew.
void fill_color_box(DrawPass& pass, const Style& style, const Rect& box, const ColourFill& fill);
