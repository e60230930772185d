// SPDX-License-Identifier: MIT
// The window's icon for the desktop (_NET_WM_ICON): the design of data/stallviz.svg as data,
// rasterised to straight ARGB at the sizes the window offers. No Xlib here.
#pragma once

#include <cstdint>
#include <vector>

struct IconPoint {
  double x = 0;
  double y = 0;
};

// An open line with butt ends; where two of its segments meet the join is round.
struct IconStroke {
  std::vector<IconPoint> points;
  double width = 0;
  std::uint32_t rgb = 0;  // 0xRRGGBB
};

// A rounded square background with lines on it, in the SVG's own coordinates.
struct IconDesign {
  double view_size = 0;  // the view box is view_size x view_size from the origin
  double box_x = 0;
  double box_y = 0;
  double box_size = 0;
  double box_radius = 0;
  std::uint32_t box_rgb = 0;
  std::vector<IconStroke> strokes;  // painted in this order, over the box
};

const IconDesign& stallviz_icon_design();

// size x size pixels, row-major, 0xAARRGGBB with straight (not premultiplied) alpha; each pixel
// is the average of a 4 x 4 grid of samples.
std::vector<std::uint32_t> rasterize_icon(const IconDesign& design, int size);

// The sizes offered to the desktop, smallest first.
const std::vector<int>& window_icon_sizes();

// The property's layout: for each size its width, its height and its pixels.
std::vector<std::uint32_t> window_icon_property();
