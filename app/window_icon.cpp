// SPDX-License-Identifier: MIT
// The window icon: data/stallviz.svg's shapes, sampled on a grid per pixel, painter's order.
#include "app/window_icon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int samples_per_side = 4;

// What covers one sample: the colour of the topmost shape there, or nothing.
struct Cover {
  bool covered = false;
  std::uint32_t rgb = 0;
};

bool in_rounded_box(const IconDesign& d, double x, double y) {
  double half = d.box_size / 2;
  double from_centre_x = std::fabs(x - (d.box_x + half));
  double from_centre_y = std::fabs(y - (d.box_y + half));
  if (from_centre_x > half || from_centre_y > half) return false;
  // Past the straight edges only the corner's quarter circle counts.
  double dx = std::max(from_centre_x - (half - d.box_radius), 0.0);
  double dy = std::max(from_centre_y - (half - d.box_radius), 0.0);
  return dx * dx + dy * dy <= d.box_radius * d.box_radius;
}

// Within half the width of the segment a-b, measured square to it (the butt end cuts it off).
bool on_segment(IconPoint a, IconPoint b, double half_width, double x, double y) {
  double ux = b.x - a.x;
  double uy = b.y - a.y;
  double length_squared = ux * ux + uy * uy;
  double t = ((x - a.x) * ux + (y - a.y) * uy) / length_squared;
  if (t < 0 || t > 1) return false;
  double across = (x - a.x) * uy - (y - a.y) * ux;
  return across * across <= half_width * half_width * length_squared;
}

bool near_point(IconPoint p, double half_width, double x, double y) {
  return (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) <= half_width * half_width;
}

// An axis-aligned area of the design: a pixel, or all that a segment may cover.
struct Area {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

bool overlap(const Area& a, const Area& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// One segment of a stroke, with the round join at its far end when another segment follows.
struct Segment {
  IconPoint from;
  IconPoint to;
  double half_width = 0;
  bool join_at_end = false;
  std::uint32_t rgb = 0;
  Area reach;  // holds the segment's band and its join
};

// Every stroke's segments, in painting order.
std::vector<Segment> segments_of(const IconDesign& design) {
  std::vector<Segment> segments;
  for (const IconStroke& s : design.strokes) {
    double half = s.width / 2;
    for (size_t i = 1; i < s.points.size(); ++i) {
      IconPoint a = s.points[i - 1];
      IconPoint b = s.points[i];
      Area reach{std::min(a.x, b.x) - half, std::min(a.y, b.y) - half,
                 std::max(a.x, b.x) + half, std::max(a.y, b.y) + half};
      segments.push_back({a, b, half, i + 1 < s.points.size(), s.rgb, reach});
    }
  }
  return segments;
}

bool on_segment_or_join(const Segment& s, double x, double y) {
  return on_segment(s.from, s.to, s.half_width, x, y) ||
         (s.join_at_end && near_point(s.to, s.half_width, x, y));
}

// The colour of the topmost shape at one sample, or nothing; `near` lists the segments that
// reach the sample's pixel, in painting order.
Cover cover_at(const IconDesign& d, const std::vector<const Segment*>& near, double x,
               double y) {
  Cover c;
  if (in_rounded_box(d, x, y)) c = {true, d.box_rgb};
  for (const Segment* s : near)
    if (on_segment_or_join(*s, x, y)) c = {true, s->rgb};
  return c;
}

unsigned channel(std::uint32_t rgb, int shift) { return (rgb >> shift) & 255u; }

// The straight-alpha average of the samples, from premultiplied sums.
std::uint32_t average_samples(const Cover* samples, unsigned count) {
  unsigned covered = 0;
  unsigned sums[3] = {0, 0, 0};
  for (unsigned i = 0; i < count; ++i) {
    if (!samples[i].covered) continue;
    ++covered;
    for (int k = 0; k < 3; ++k) sums[k] += channel(samples[i].rgb, 16 - 8 * k);
  }
  if (covered == 0) return 0;
  std::uint32_t pixel = ((covered * 255 + count / 2) / count) << 24;
  for (int k = 0; k < 3; ++k) pixel |= ((sums[k] + covered / 2) / covered) << (16 - 8 * k);
  return pixel;
}

std::uint32_t sampled_pixel(const IconDesign& design, const std::vector<const Segment*>& near,
                            const Area& pixel) {
  constexpr unsigned count = samples_per_side * samples_per_side;
  Cover samples[count];
  double step = (pixel.right - pixel.left) / samples_per_side;
  for (unsigned i = 0; i < count; ++i) {
    double x = pixel.left + (i % samples_per_side + 0.5) * step;
    double y = pixel.top + (i / samples_per_side + 0.5) * step;
    samples[i] = cover_at(design, near, x, y);
  }
  return average_samples(samples, count);
}

// The box is convex: with all four corners of a pixel inside, so is the whole pixel.
bool inside_box(const IconDesign& d, const Area& a) {
  return in_rounded_box(d, a.left, a.top) && in_rounded_box(d, a.right, a.top) &&
         in_rounded_box(d, a.left, a.bottom) && in_rounded_box(d, a.right, a.bottom);
}

}  // namespace

const IconDesign& stallviz_icon_design() {
  static const IconDesign design = {
      64,
      2, 2, 60, 10, 0x161b22,
      {
          {{{10, 46}, {54, 46}}, 2, 0x8b949e},
          {{{10, 40}, {18, 36}, {24, 42}, {32, 22}, {40, 30}, {46, 18}, {54, 26}}, 3, 0xf85149},
          {{{10, 44}, {20, 41}, {28, 43}, {36, 38}, {44, 40}, {54, 35}}, 3, 0x2f81f7},
      }};
  return design;
}

std::vector<std::uint32_t> rasterize_icon(const IconDesign& design, int size) {
  const std::vector<Segment> segments = segments_of(design);
  std::vector<const Segment*> near;
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(size) * static_cast<size_t>(size));
  double scale = design.view_size / size;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Area pixel{px * scale, py * scale, (px + 1) * scale, (py + 1) * scale};
      near.clear();
      for (const Segment& s : segments)
        if (overlap(s.reach, pixel)) near.push_back(&s);
      bool plain_box = near.empty() && inside_box(design, pixel);
      pixels.push_back(plain_box ? 0xff000000u | design.box_rgb
                                 : sampled_pixel(design, near, pixel));
    }
  }
  return pixels;
}

const std::vector<int>& window_icon_sizes() {
  static const std::vector<int> sizes = {16, 32, 48};
  return sizes;
}

std::vector<std::uint32_t> window_icon_property() {
  std::vector<std::uint32_t> data;
  for (int size : window_icon_sizes()) {
    data.push_back(static_cast<std::uint32_t>(size));
    data.push_back(static_cast<std::uint32_t>(size));
    std::vector<std::uint32_t> pixels = rasterize_icon(stallviz_icon_design(), size);
    data.insert(data.end(), pixels.begin(), pixels.end());
  }
  return data;
}
