// SPDX-License-Identifier: MIT
// The box primitives every widget records its boxes with: anti-aliased rounded shapes in the
// rounded look (aa_compositing.h), flat fills, arcs and outlines otherwise.
#pragma once

#include "toolkit/aa_compositing.h"
#include "toolkit/draw_list.h"
#include "toolkit/rect.h"
#include "toolkit/rgb.h"
#include "toolkit/style.h"

void fill_style_box(DrawList& list, const Style& style, const Rect& box);
void stroke_style_box(DrawList& list, const Style& style, const Rect& box);
void draw_panel(DrawList& list, const Style& style, const Rect& box);
void draw_button_face(DrawList& list, const Style& style, const Rect& box);

// A box in a colour of the widget's own rather than the style's.
struct ColourFill {
  Rgb colour;
  bool gradient = false;  // the rounded look draws it as an anti-aliased gradient box
  double shadow_factor = 0;
  bool white_means_style = false;  // white stands for the style's background in that look
  unsigned long pixel = 0;         // the colour's pixel, for the flat fill
};

// Sets list.color_box_antialiased to what it recorded.
void fill_color_box(DrawList& list, const Style& style, const Rect& box, const ColourFill& fill);
