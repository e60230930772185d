// SPDX-License-Identifier: MIT
// What a composited rounded box must leave in a frame: the pure blend of the rasterised shape
// over a frame of one background colour. Shared by the X tests of the box primitives.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/rounded_rect.h"
#include "toolkit/shape_raster.h"
#include "toolkit/sizes.h"

// The shape draw_panel builds for a box of this size with the style's colours (no font).
inline ShapeParams panel_params(Rgb bg, Rgb outline, int w, int h) {
  ShapeParams p;
  p.width = w;
  p.height = h;
  p.radius = corner_radius_for(w, h, 0);
  p.ring_width = 1;
  p.shadow_offset = 6;
  p.shadow_blur = 16;
  p.shadow_strength = 0.45;
  p.top = lighter(bg);
  p.bottom = darker(bg);
  p.ring = outline;
  p.backdrop = Rgb{13, 17, 23};
  return p;
}

// 0x00RRGGBB pixels of a width x height frame of `background` with the shape's box at (x1, y1).
inline std::vector<std::uint32_t> expected_frame(int width, int height, std::uint32_t background,
                                                 const ShapeParams& p, int x1, int y1) {
  std::vector<std::uint32_t> frame(pixel_count(width, height), background);
  ShapeImage image = rasterize_shape(p);
  for (int j = 0; j < image.height; ++j)
    for (int i = 0; i < image.width; ++i) {
      int x = x1 - image.margin + i;
      int y = y1 - image.margin + j;
      if (x < 0 || y < 0 || x >= width || y >= height) continue;
      std::uint32_t& out = frame[pixel_index(x, y, width)];
      out = blend_pixel(image.argb[pixel_index(i, j, image.width)], out);
    }
  return frame;
}
