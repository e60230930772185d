// SPDX-License-Identifier: MIT
// Anti-aliased rounded boxes on the pass target: the look of a box in a style, and a shape
// composited over what lies beneath it, read back from the target, or known from what the pass
// painted there (one pixel, and shapes over it), in which case the blend is kept in the pass's
// panel cache and copied.
#pragma once

#include <cstddef>

#include "toolkit/draw_pass.h"
#include "toolkit/rect.h"
#include "toolkit/rgb.h"
#include "toolkit/shape_raster.h"
#include "toolkit/style.h"

// Whether boxes drawn for this display may be anti-aliased: the rounded look is on and the
// display's visual has the colours for it.
bool antialias_possible(Display* display);

// The look of one anti-aliased rounded box.
struct RoundedFace {
  int radius = 0;
  Rgb top;
  Rgb bottom;
  Rgb ring;
  double shadow_factor = 0;
};

ShapeParams shape_params_for(int width, int height, const RoundedFace& face);

// A box's face in the style's colours: its gradient, and its outline as the ring.
RoundedFace style_face(const Style& style, int radius, double shadow_factor);
// The rounded-look radius of a panel of this box, and of a button face (which does not grow
// with its size).
int panel_radius(const Style& style, const Rect& box);
int button_radius(const Style& style, int width, int height);
// Each channel moved toward black by the fraction f.
Rgb darkened(Rgb c, double f);

// Composites the shape over the target's pixels: true when it drew (or lies wholly outside the
// target or the pass's clip); false when it cannot be drawn anti-aliased there (a box of 2 px or
// less across, a visual without the colours, a target the server does not know). Where the
// target cannot be read back (a window that is not viewable) the shape's opaque variant is
// painted over the backdrop colour instead.
bool composite_shape(DrawPass& pass, const PlacedShape& shape);

// One box of that face, composited the same way.
bool render_rounded_aa(DrawPass& pass, const Rect& box, const RoundedFace& face);
