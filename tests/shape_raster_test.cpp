// SPDX-License-Identifier: MIT
// The rounded look without a display: radius rule, hit test, shading, rasterised shapes, the
// opaque variant, blending and the shape cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolkit/rounded_rect.h"
#include "toolkit/settings.h"
#include "toolkit/shape_raster.h"
#include "toolkit/sizes.h"

namespace {

// Channels are expected in 0..255: nothing is masked, so a larger value would spill into its
// neighbour. The cast comes before the shift because a signed int cannot hold 255 << 24.
std::uint32_t argb(int a, int r, int g, int b) {
  return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 |
         std::uint32_t(b);
}

// The shift is on an unsigned word, so an alpha of 128 or more does not come out negative.
int alpha_of(std::uint32_t p) { return int(p >> 24); }

// A 100 x 34 button as the dark themes draw it.
ShapeParams button_shape(double strength = 0.45) {
  ShapeParams p;
  p.width = 100;
  p.height = 34;
  p.radius = 8;
  p.ring_width = 1;
  p.shadow_offset = 6;
  p.shadow_blur = 16;
  p.shadow_strength = strength;
  p.top = Rgb{240, 240, 240};
  p.bottom = Rgb{200, 200, 200};
  p.ring = Rgb{60, 60, 60};
  p.backdrop = Rgb{13, 17, 23};
  return p;
}

// Box-relative pixel of a rasterised image.
std::uint32_t at(const ShapeImage& image, int x, int y) {
  // x and y count from the box's top left corner and may be negative down to -margin, which
  // reaches the shadow area. The margin is added before indexing, and nothing here checks the
  // range.
  return image.argb[pixel_index(x + image.margin, y + image.margin, image.width)];
}

// The hit test depends on two pieces of process-wide state, the rounded_look flag and the
// MARIGOLD_ROUNDED variable. Both are set before a test and put back after it, so a test may
// change them freely without affecting the next one.
class RoundedLook : public ::testing::Test {
 protected:
  void SetUp() override {
    rounded_look = true;
    unsetenv("MARIGOLD_ROUNDED");
  }
  void TearDown() override {
    rounded_look = false;
    unsetenv("MARIGOLD_ROUNDED");
  }
};

}  // namespace

// Size picks the factor, the font height picks the base, and half the smaller side is the limit.
// The 55 case proves the font cap: uncapped, 55 x 1.1 = 60.5 would be limited to 50 by the height
// of 100, not give 44. Empty and negative sizes give 0.
TEST(CornerRadius, FollowsSizeAndFontHeight) {
  struct Case {
    int width, height, font_height, radius;
  } cases[] = {
      {120, 34, 13, 8},     // base 16 x 0.5
      {920, 190, 13, 18},   // base 16 x 1.1 = 17.6
      {10, 6, 0, 3},        // limited to half the height
      {120, 34, 20, 10},    // a taller font raises the base
      {200, 100, 40, 44},   // 40 x 1.1
      {200, 100, 55, 44},   // fonts above 40 count as 40
      {300, 34, 13, 17},    // wide boxes take the large factor, then the half-height limit
      {299, 89, 13, 8},     // just below both thresholds
      {0, 0, 13, 0},
      {-4, 10, 13, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(corner_radius_for(c.width, c.height, c.font_height), c.radius)
        << c.width << "x" << c.height << " font " << c.font_height;
}

// The top left arc with radius 8 is centred on (18, 28). Point (12, 22) lies 6 and 6 away, and 36
// + 36 = 72 exceeds 64, so it is outside; (13, 23) gives 25 + 25 = 50 and is inside. Points
// exactly 8 away, such as (18, 20), still count as inside, and so do x2 and y2 themselves.
TEST_F(RoundedLook, HitTestFollowsTheRoundedOutline) {
  const int x1 = 10, y1 = 20, x2 = 110, y2 = 50;
  struct Case {
    int px, py, radius;
    bool inside;
  } cases[] = {
      {x1, y1, 8, false},      {x1 + 8, y1, 8, true},  {x1, y1 + 8, 8, true},
      {x2, y2, 8, false},      {x2 - 8, y2, 8, true},  {60, 35, 8, true},
      {x1 - 1, 35, 8, false},  {60, y2 + 1, 8, false}, {x1, y1, 0, true},
      {x1 + 2, y1 + 2, 8, false}, {x1 + 3, y1 + 3, 8, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(point_in_rounded_rect(c.px, c.py, x1, y1, x2, y2, c.radius), c.inside)
        << c.px << "," << c.py << " r " << c.radius;
}

// The corner (10, 20) tells the looks apart: it is a hit in the flat look and a miss in the
// rounded one. The variable overrides the flag set by the fixture, and its value must take effect
// between calls, so it cannot be read just once at start.
TEST_F(RoundedLook, HitTestIsAnInclusiveRectangleInTheFlatLook) {
  for (const char* off : {"0", "off"}) {
    setenv("MARIGOLD_ROUNDED", off, 1);
    EXPECT_TRUE(point_in_rounded_rect(10, 20, 10, 20, 110, 50, 8));
    EXPECT_TRUE(point_in_rounded_rect(110, 50, 10, 20, 110, 50, 8));
    EXPECT_FALSE(point_in_rounded_rect(111, 50, 10, 20, 110, 50, 8));
    EXPECT_FALSE(point_in_rounded_rect(10, 19, 10, 20, 110, 50, 8));
  }
  // The match is case-sensitive: "OFF" does not switch the rounding off, so the corner is a miss
  // again.
  setenv("MARIGOLD_ROUNDED", "OFF", 1);
  EXPECT_FALSE(point_in_rounded_rect(10, 20, 10, 20, 110, 50, 8));
  // With the variable gone the flag alone decides, and false gives the flat rectangle.
  rounded_look = false;
  unsetenv("MARIGOLD_ROUNDED");
  EXPECT_TRUE(point_in_rounded_rect(10, 20, 10, 20, 110, 50, 8));
}

// The expected values fit a step of 7 % towards white and a scaling to 95 %: 100 + 155 x 0.07 =
// 110.85 gives 111, and 30 x 0.95 = 28.5 gives 29. Rounding halves to even would give 28 and 66 in
// the last row.
TEST(Shading, LighterAndDarkerRoundHalvesAwayFromZero) {
  struct Case {
    Rgb in, light, dark;
  } cases[] = {
      {{0, 0, 0}, {18, 18, 18}, {0, 0, 0}},
      {{255, 255, 255}, {255, 255, 255}, {242, 242, 242}},
      {{100, 30, 70}, {111, 46, 83}, {95, 29, 67}},  // 28.5 -> 29, 66.5 -> 67
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lighter(c.in), c.light);
    EXPECT_EQ(darker(c.in), c.dark);
  }
}

// The expected 24 fits blur 16 + offset 6 + 2. The offset counts by its size, not its sign, so a
// shadow cast upwards needs the same room. Without strength, offset and blur no longer matter and
// 2 remains.
TEST(ShapeMargin, CoversTheShadowOnlyWhenThereIsOne) {
  ShapeParams p = button_shape();
  EXPECT_EQ(shape_margin(p), 24);
  p.shadow_offset = -6;
  EXPECT_EQ(shape_margin(p), 24);
  p.shadow_strength = 0;
  EXPECT_EQ(shape_margin(p), 2);
}

// The row colour is taken at the row's centre: row 17 gives 240 - 40 x 17.5 / 34 = 219.4, so 219.
// On the border it is averaged with the ring's 60: row 0 gives (239.4 + 60) / 2 = 149.7, so 150.
// The shadow is shifted 6 down, hence alpha 3 just above the box but 83 a few rows below it.
TEST(Rasterise, PixelsOfAButtonWithShadow) {
  ShapeImage image = rasterize_shape(button_shape());
  EXPECT_EQ(image.margin, 24);
  EXPECT_EQ(image.width, 148);
  EXPECT_EQ(image.height, 82);
  struct Case {
    int x, y;
    std::uint32_t pixel;
  } cases[] = {
      {50, 17, argb(255, 219, 219, 219)},   // interior: row colour of row 17
      {50, 5, argb(255, 234, 234, 234)},
      {50, -20, 0},                         // far above: transparent
      {50, 0, argb(255, 150, 150, 150)},    // border: half way to the ring colour
      {50, 33, argb(255, 130, 130, 130)},
      {0, 17, argb(255, 140, 140, 140)},
      {2, 2, argb(187, 97, 97, 97)},        // rounded corner: partial cover over its shadow
      {50, -1, argb(3, 0, 0, 0)},           // shadow barely reaches above
      {50, 37, argb(83, 0, 0, 0)},          // shadow below the box
      {-3, 17, argb(31, 0, 0, 0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(at(image, c.x, c.y), c.pixel) << c.x << "," << c.y;
}

TEST(Rasterise, NoShadowGivesNoShadowPixels) {
  ShapeImage image = rasterize_shape(button_shape(0));
  EXPECT_EQ(image.margin, 2);
  // With a margin of 2 these ranges cover the whole 104 x 38 image.
  for (int y = -2; y < 36; ++y)
    for (int x = -2; x < 102; ++x) {
      std::uint32_t p = at(image, x, y);
      // Partial alpha is legitimate on the smoothed corners, but there the colour comes from the
      // ring and fill. Black with partial alpha could come only from a shadow.
      if (alpha_of(p) != 0 && alpha_of(p) != 255) {
        EXPECT_NE(p & 0xffffffu, 0u) << "a black shadow pixel at " << x << "," << y;
      }
    }
  EXPECT_EQ(at(image, 50, 34), 0u);
  EXPECT_EQ(at(image, 1, 1), 0u);
}

// rasterize_shape may fill interior pixels without measuring distances; shape_pixel is the
// reference it must match at every pixel, margin included. The shapes cover the awkward cases: no
// shadow, square corners, a ring wider than the radius, and a box that is almost all edge.
TEST(Rasterise, InteriorShortcutEqualsTheDistanceRule) {
  ShapeParams shapes[5] = {button_shape(), button_shape(0), button_shape(), button_shape(),
                           button_shape()};
  shapes[2].radius = 0;
  shapes[3].ring_width = 3;
  shapes[3].radius = 2;
  shapes[4].width = 3;
  shapes[4].height = 3;
  shapes[4].radius = 1;
  for (const ShapeParams& p : shapes) {
    ShapeImage image = rasterize_shape(p);
    int interior = 0;
    for (int y = -image.margin; y < p.height + image.margin; ++y)
      for (int x = -image.margin; x < p.width + image.margin; ++x) {
        interior += in_shape_interior(p, x, y);
        ASSERT_EQ(at(image, x, y), shape_pixel(p, x, y)) << p.width << "x" << p.height << " r "
                                                         << p.radius << " at " << x << "," << y;
      }
    // Guards against an empty proof: if no pixel counted as interior, the comparison above would
    // pass without the shortcut ever being used. The 3 x 3 box is exempt, being too small to rely
    // on for an interior.
    if (p.width > 3) {
      EXPECT_GT(interior, 0);
    }
  }
}

TEST(Rasterise, ThreeByThreeBoxHasAnOpaqueCentre) {
  ShapeParams p = button_shape(0);
  p.width = 3;
  p.height = 3;
  p.radius = 1;
  ShapeImage image = rasterize_shape(p);
  EXPECT_EQ(image.width, 7);
  EXPECT_EQ(alpha_of(at(image, 1, 1)), 255);
}

// The ink rectangle is in image coordinates, with right and bottom exclusive. Anything outside it
// must be fully zero, so that drawing may skip it.
TEST(Rasterise, InkBoundsHoldEveryVisiblePixel) {
  ShapeImage image = rasterize_shape(button_shape());
  const Rect& ink = image.ink;
  // A rectangle as wide as the image would pass the loop below trivially, so it has to be
  // narrower.
  EXPECT_LT(ink.right - ink.left, image.width);
  for (int j = 0; j < image.height; ++j)
    for (int i = 0; i < image.width; ++i) {
      bool inside = ink.left <= i && i < ink.right && ink.top <= j && j < ink.bottom;
      if (!inside) {
        ASSERT_EQ(image.argb[pixel_index(i, j, image.width)], 0u) << i << "," << j;
      }
    }
}

// The core lets a row be painted as one run of a single colour, which holds only if all its pixels
// are opaque and equal along the row.
TEST(Rasterise, CoreIsTheOpaqueInteriorWithOneColourPerRow) {
  ShapeParams list = button_shape();
  list.width = 920;
  list.height = 230;
  list.radius = 18;
  ShapeParams small = button_shape(0);
  small.width = 3;
  small.height = 3;
  small.radius = 1;
  for (const ShapeParams& p : {button_shape(), list}) {
    ShapeImage image = rasterize_shape(p);
    const Rect& core = image.core;
    ASSERT_LT(core.left, core.right);
    ASSERT_LT(core.top, core.bottom);
    for (int j = core.top; j < core.bottom; ++j) {
      std::uint32_t first = image.argb[pixel_index(core.left, j, image.width)];
      for (int i = core.left; i < core.right; ++i)
        ASSERT_EQ(image.argb[pixel_index(i, j, image.width)], first) << i << "," << j;
      EXPECT_EQ(alpha_of(first), 255);
    }
    // The core is in image coordinates while in_shape_interior takes box coordinates, so the
    // margin comes off. One step outwards in each of the four directions must leave the interior,
    // which shows that the core is not smaller than it could be. As right and bottom are
    // exclusive, they are already the first positions outside.
    int x = core.left - image.margin, y = core.top - image.margin;
    EXPECT_TRUE(in_shape_interior(p, x, y));
    EXPECT_FALSE(in_shape_interior(p, x - 1, y));
    EXPECT_FALSE(in_shape_interior(p, x, y - 1));
    EXPECT_FALSE(in_shape_interior(p, core.right - image.margin, y));
    EXPECT_FALSE(in_shape_interior(p, x, core.bottom - image.margin));
  }
  ShapeImage tiny = rasterize_shape(small);
  // An empty core is expressed as left not below right, so users must compare the two before
  // taking a width.
  EXPECT_GE(tiny.core.left, tiny.core.right);
}

// rasterize_opaque returns bare pixels without dimensions, so the test derives the row width from
// shape_margin. The result has the backdrop already mixed in and a zero top byte.
TEST(OpaqueVariant, PaintsEveryPixelOverTheShadowedBackdrop) {
  ShapeParams p = button_shape();
  std::vector<std::uint32_t> pixels = rasterize_opaque(p);
  int m = shape_margin(p), w = p.width + 2 * m;
  auto at_box = [&](int x, int y) { return pixels[pixel_index(x + m, y + m, w)]; };
  ASSERT_EQ(pixels.size(), pixel_count(w, p.height + 2 * m));
  EXPECT_EQ(at_box(50, 17), 0xdbdbdbu);   // interior row colour
  EXPECT_EQ(at_box(50, 0), 0x969696u);    // border ring mix
  EXPECT_EQ(at_box(-24, -24), 0x0d1117u); // untouched backdrop
  // Under the shadow (a_s = 0.327): each channel round(c - c x a_s).
  EXPECT_EQ(at_box(50, 37), 0x090b0fu);
  // The corner covers 72 % of its pixel over its own shadowed backdrop.
  std::uint32_t corner = at_box(2, 2);
  // The low byte is blue: it must lie above the plain backdrop's 23 and below the fill's brightest
  // 240, as a mix of both does.
  EXPECT_GT(corner & 255u, 0x17u);
  EXPECT_LT(corner & 255u, 240u);
}

TEST(OpaqueVariant, WithoutShadowTheMarginIsBackdrop) {
  ShapeParams p = button_shape(0);
  std::vector<std::uint32_t> pixels = rasterize_opaque(p);
  EXPECT_EQ(pixels.size(), std::size_t(104 * 38));
  EXPECT_EQ(pixels[0], 0x0d1117u);
  // Column 52 of row 37, the last one, lies below the middle of the box.
  EXPECT_EQ(pixels[std::size_t(37) * 104 + 52], 0x0d1117u);
}

// The shape's colour is not premultiplied: white with alpha 0 leaves the window as it was. In the
// third case blue is (100 x 128 + 50 x 127) / 255 = 75.1, so 0x4b.
TEST(Blend, TransparentOpaqueAndPartial) {
  struct Case {
    std::uint32_t shape, window, out;
  } cases[] = {
      {argb(0, 255, 255, 255), 0x123456, 0x123456},
      {argb(255, 1, 2, 3), 0x123456, 0x010203},
      {argb(128, 255, 0, 100), 0x00ff32, 0x807f4b},  // (s a + w (255 - a)) / 255, truncated
      {argb(1, 255, 255, 255), 0x000000, 0x010101},
  };
  for (const Case& c : cases) EXPECT_EQ(blend_pixel(c.shape, c.window), c.out);
}

// The 0xaa in the top byte reveals which words were written: a transparent pixel is skipped and
// keeps it, while a written one gets 0 there, even where the shape is opaque.
TEST(Blend, SpanKeepsTransparentWordsAndClearsThePadByteElsewhere) {
  std::uint32_t shape[3] = {0, argb(255, 9, 9, 9), argb(128, 255, 0, 100)};
  std::uint32_t window[3] = {0xaa123456u, 0xaa123456u, 0xaa00ff32u};
  composite_span(shape, window, 3);
  EXPECT_EQ(window[0], 0xaa123456u);
  EXPECT_EQ(window[1], 0x090909u);
  EXPECT_EQ(window[2], 0x807f4bu);
}

// A field left out of the comparison would let the cache hand out the image of a different shape.
// A new field in ShapeParams needs a variant here, and the vector's size raised with it.
TEST(ShapeParamsKey, EveryFieldTakesPart) {
  ShapeParams base = button_shape();
  std::vector<ShapeParams> variants(15, base);
  variants[0].width++;
  variants[1].height++;
  variants[2].radius++;
  variants[3].ring_width++;
  variants[4].shadow_offset++;
  variants[5].shadow_blur++;
  // The comparison is exact, with no tolerance for nearly equal strengths.
  variants[6].shadow_strength += 1e-9;
  variants[7].top.r++;
  variants[8].top.b++;
  variants[9].bottom.g++;
  variants[10].ring.r++;
  variants[11].ring.b++;
  variants[12].backdrop.r++;
  variants[13].backdrop.g++;
  variants[14].backdrop.b++;
  for (const ShapeParams& v : variants) EXPECT_FALSE(v == base);
  // 0.0 and -0.0 compare equal but differ in their bits. The hash must therefore treat them alike,
  // or equal keys could land in different buckets.
  ShapeParams zero = button_shape(0.0), minus = button_shape(-0.0);
  EXPECT_TRUE(zero == minus);
  EXPECT_EQ(ShapeParamsHash{}(zero), ShapeParamsHash{}(minus));
}

TEST(ShapeCache, EmptiesWhenThe1026thDistinctShapeIsRequested) {
  // The cache is shared by the whole process, so shapes from earlier tests would upset the counts.
  clear_shape_cache();
  ShapeParams p = button_shape(0);
  p.width = 3;
  p.height = 3;
  p.radius = 1;
  // k is spread over two channels to stay within 0..255: 1025 becomes red 1, green 4. Each k used
  // here thus gives a different key.
  auto distinct = [&](int k) {
    ShapeParams q = p;
    q.top = Rgb{k % 256, k / 256, 0};
    return q;
  };
  for (int k = 0; k < 1025; ++k) cached_shape(distinct(k));
  EXPECT_EQ(shape_cache_size(), 1025u);
  // An unchanged size shows that this was a hit and nothing was added.
  const ShapeImage& hit = cached_shape(distinct(7));
  EXPECT_TRUE(hit.params == distinct(7));
  EXPECT_EQ(shape_cache_size(), 1025u);
  // The cache is emptied as a whole before the new shape goes in, hence a size of 1. The reference
  // in hit belongs to the old contents and is not read after this call.
  const ShapeImage& fresh = cached_shape(distinct(1025));
  EXPECT_EQ(shape_cache_size(), 1u);
  EXPECT_TRUE(fresh.params == distinct(1025));
  EXPECT_EQ(fresh.argb, rasterize_shape(distinct(1025)).argb);
}

// Covers all alphas and shape values against every third window value, both 0 and 255 included.
// The three channels carry different values, so a channel mixed up with another or a carry between
// them would show.
TEST(Blend, EveryChannelIsTheTruncatedWeightedMean) {
  for (std::uint32_t a = 0; a < 256; ++a)
    for (std::uint32_t s = 0; s < 256; ++s)
      for (std::uint32_t w = 0; w < 256; w += 3) {
        std::uint32_t shape = a << 24 | s << 16 | (255 - s) << 8 | (s ^ 0x5a);
        std::uint32_t window = w << 16 | (w ^ 0xa5) << 8 | (255 - w);
        std::uint32_t expected = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          std::uint32_t sc = (shape >> shift) & 255, wc = (window >> shift) & 255;
          expected |= ((sc * a + wc * (255 - a)) / 255) << shift;
        }
        ASSERT_EQ(blend_pixel(shape, window), expected) << a << " " << s << " " << w;
      }
}

// composite_row may copy the solid stretch of a row instead of blending it, and must still give
// what composite_span gives.
TEST(Blend, RowWithSolidSpanEqualsThePlainSpan) {
  ShapeImage image = rasterize_shape(button_shape());
  // Row 40 is box row 16, in the middle of the button. Without a solid stretch there, the cases
  // below would not exercise the copying.
  ASSERT_GT(image.solid[40].last, image.solid[40].first);
  struct Case {
    int row, column, count;
  } cases[] = {{40, 0, 148}, {40, 30, 50}, {40, 60, 88}, {40, 0, 20}, {10, 0, 148}, {0, 5, 9}};
  // The cases clip row 40 differently: in full, starting beyond the left edge, running to the
  // image's end (60 + 88 = 148), and within the left margin, which is 24 wide. Rows 10 and 0 lie
  // above the box. The target buffer starts at the clipped column, not at column 0.
  for (const Case& c : cases) {
    std::vector<std::uint32_t> by_row(to_size(c.count), 0x123456u),
        by_span(to_size(c.count), 0x123456u);
    composite_row(image, c.row, c.column, c.count, by_row.data());
    composite_span(image.argb.data() + pixel_index(c.column, c.row, image.width), by_span.data(),
                   c.count);
    EXPECT_EQ(by_row, by_span) << c.row << " " << c.column << " " << c.count;
  }
}
