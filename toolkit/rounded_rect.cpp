// SPDX-License-Identifier: MIT
// The corner-radius rule, the rounded hit test and the gradient shading of the rounded look.
#include "toolkit/rounded_rect.h"

#include <algorithm>

#include "toolkit/rounding.h"
#include "toolkit/settings.h"

// With the default metrics and a 13-pixel font the base is 16: a 100x30 box gets 16 * 0.5 = 8, a
// 300x90 one 17.6 rounded to 18.
int corner_radius_for(int width, int height, int font_height) {
  const ToolkitMetrics& m = toolkit_metrics;
  int base = std::min(std::max(m.radius_base, font_height), 40);
  bool large = height >= 90 || width >= 300;
  int r = round_half_away(base * (large ? m.radius_scale_large : m.radius_scale_small));
  // Half the shorter side at most, so neighbouring corners cannot overlap.
  r = std::min(r, std::min(width, height) / 2);
  return std::max(r, 0);
}

bool point_in_rounded_rect(int px, int py, int x1, int y1, int x2, int y2, int radius) {
  if (px < x1 || px > x2 || py < y1 || py > y2) return false;
  if (!rounded_enabled()) return true;
  int l = std::min(std::min(x2 - x1, y2 - y1) / 2, radius);
  // The nearest point of the box shrunk by l; only in a corner do both coordinates differ. For a
  // 0..20 square with radius 5, (1,2) clamps to (5,5) and hits, as 16 + 9 = 25, while (0,0) misses
  // with 50.
  int cx = std::clamp(px, x1 + l, x2 - l);
  int cy = std::clamp(py, y1 + l, y2 - l);
  if (radius <= 0) return true;
  long dx = px - cx;
  long dy = py - cy;
  return static_cast<long>(l) * l >= dx * dx + dy * dy;
}

// Moves a share of the remaining distance to 255: at 0.07, 100 becomes 110.85, rounded to 111, and
// 255 stays put.
static int lighter_channel(int c) {
  return round_half_away(c + (255 - c) * toolkit_metrics.lighten);
}

static int darker_channel(int c) { return round_half_away(c - c * toolkit_metrics.darken); }

Rgb lighter(Rgb c) { return Rgb{lighter_channel(c.r), lighter_channel(c.g), lighter_channel(c.b)}; }

Rgb darker(Rgb c) { return Rgb{darker_channel(c.r), darker_channel(c.g), darker_channel(c.b)}; }
