// SPDX-License-Identifier: MIT
// Client-side rasterisation of anti-aliased rounded boxes (gradient, ring, drop shadow) into
// ARGB images, the shape cache, and compositing over read-back pixels. No Xlib here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "toolkit/rect.h"
#include "toolkit/rgb.h"

struct ShapeParams {
  int width = 0;
  int height = 0;
  int radius = 0;  // already limited to half the smaller side
  int ring_width = 0;
  int shadow_offset = 0;
  int shadow_blur = 0;
  double shadow_strength = 0;
  Rgb top;
  Rgb bottom;
  Rgb ring;
  Rgb backdrop;  // read only by the opaque variant
};

bool operator==(const ShapeParams& a, const ShapeParams& b);

// A shape whose box has its top-left corner at (left, top).
struct PlacedShape {
  ShapeParams params;
  int left = 0;
  int top = 0;
};

struct ShapeParamsHash {
  std::size_t operator()(const ShapeParams& p) const;
};

// Image columns [first, last) of one image row that the interior fills fully opaque.
struct SolidSpan {
  int first = 0;
  int last = 0;
};

// Straight (not premultiplied) ARGB, alpha in the top byte, row-major. The box's top-left
// corner lies at (margin, margin).
struct ShapeImage {
  ShapeParams params;
  std::vector<std::uint32_t> argb;
  int width = 0;
  int height = 0;
  int margin = 0;
  Rect ink;   // image pixels; every one outside is fully transparent and leaves the target as it is
  Rect core;  // fully opaque, one colour per row; empty for the smallest boxes
  std::vector<SolidSpan> solid;  // one per image row
};

int shape_margin(const ShapeParams& params);

// One pixel by the full distance rule, box-relative coordinates (no interior shortcut).
std::uint32_t shape_pixel(const ShapeParams& params, int x, int y);

// True when the interior shortcut applies to this box-relative pixel.
bool in_shape_interior(const ShapeParams& params, int x, int y);

ShapeImage rasterize_shape(const ShapeParams& params);

// Every pixel painted, over the backdrop darkened by the shadow; 0x00RRGGBB words.
std::vector<std::uint32_t> rasterize_opaque(const ShapeParams& params);

// The cached image for these params; the cache is emptied when a miss finds it holding more
// than 1024 entries. The reference is valid until the next call.
const ShapeImage& cached_shape(const ShapeParams& params);
std::size_t shape_cache_size();
void clear_shape_cache();

// Straight-alpha blend of one shape pixel over a 0x00RRGGBB window pixel.
std::uint32_t blend_pixel(std::uint32_t shape_argb, std::uint32_t window_rgb);

// Blends count shape pixels over window words in place: alpha 0 leaves the word as it is,
// alpha 255 replaces it; the byte above blue-green-red is cleared wherever a pixel changes.
void composite_span(const std::uint32_t* shape, std::uint32_t* window, int count);

// Blends columns [column, column + count) of one image row over window words like
// composite_span, copying the row's solid span without looking at its alpha.
void composite_row(const ShapeImage& image, int row, int column, int count,
                   std::uint32_t* window);
