// SPDX-License-Identifier: MIT
// A set of pixels as disjoint rectangles in bands, top to bottom and left to right within a
// band, the order X takes a clip in (YXBanded): a redraw pass's damage.
#pragma once

#include <vector>

#include "toolkit/rect.h"

struct RectSet {
  std::vector<Rect> rects;
  Rect box;  // the bounding box of them all
};

// The union of rectangles that may overlap; empty ones add nothing.
RectSet union_of(std::vector<Rect> rects);

// Whether the rectangle shares a pixel with the set.
bool meets(const RectSet& set, const Rect& r);

// The bounding box of the set's part inside the rectangle; empty when they share no pixel.
Rect part_in(const RectSet& set, const Rect& r);
