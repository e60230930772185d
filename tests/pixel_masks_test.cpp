// SPDX-License-Identifier: MIT
// Pixel values of TrueColor visuals of several depths, and colormap entries, into 8-bit RGB.
#include "frame/pixel_masks.h"

#include <gtest/gtest.h>

namespace {

// Each channel goes to the nearest of 0 to 255 and is not cut off: green in the 6/13/8 case is 13
// * 255 / 63 = 52.6, giving 53 (0x35), and red at depth 30 is 184 * 255 / 1023 = 45.9, giving 46
// (0x2E).
TEST(PixelMasks, ChannelsScaleToEightBitsWithRounding) {
  const struct Case {
    const char* visual;
    unsigned long red, green, blue;
    unsigned long pixel;
    std::uint32_t rgb;
  } cases[] = {
      {"depth 24, as the bytes always were", 0xFF0000, 0x00FF00, 0x0000FF, 0x2E3440, 0x2E3440},
      {"depth 24, bits above the masks ignored", 0xFF0000, 0x00FF00, 0x0000FF, 0xFF123456,
       0x123456},
      {"depth 16 (565), full channels", 0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFFFFF},
      {"depth 16 (565), 6/13/8 of 31/63/31", 0xF800, 0x07E0, 0x001F, 6u << 11 | 13u << 5 | 8,
       0x313542},
      {"depth 15 (555)", 0x7C00, 0x03E0, 0x001F, 31u << 10, 0xFF0000},
      {"depth 30 (10 bits), 184 of 1023", 0x3FF00000, 0x000FFC00, 0x000003FF, 184u << 20,
       0x2E0000},
      {"depth 24, blue high (BGR)", 0x0000FF, 0x00FF00, 0xFF0000, 0x403428, 0x283440},
  };
  for (const Case& c : cases) {
    PixelMasks masks;
    ASSERT_TRUE(pixel_masks(c.red, c.green, c.blue, masks)) << c.visual;
    EXPECT_EQ(rgb_of_pixel(masks, c.pixel), c.rgb) << c.visual;
  }
}

// A mask has to be one unbroken run of set bits: zero leaves no levels to scale by, and 0x00F0F0
// has a hole between two runs.
TEST(PixelMasks, EmptyOrGappedMasksCannotBeConverted) {
  PixelMasks masks;
  EXPECT_FALSE(pixel_masks(0, 0x00FF00, 0x0000FF, masks));
  EXPECT_FALSE(pixel_masks(0xFF0000, 0x00F0F0, 0x00000F, masks));
}

// One 8-bit step is 65535 / 255 = 257, so 128 stays under the half step of 128.5 and becomes 0.
TEST(PixelMasks, ColormapEntriesRoundToEightBits) {
  EXPECT_EQ(rgb_of_color16(0x2E2E, 0x3434, 0x4040), 0x2E3440u);  // an 8-bit colour times 257
  EXPECT_EQ(rgb_of_color16(65535, 0, 128), 0xFF0000u);  // 128 is below half a step
  EXPECT_EQ(rgb_of_color16(0x3186, 0x34D3, 0x4210), 0x313542u);  // 16-bit values of 565 levels
}

}  // namespace
