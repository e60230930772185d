// SPDX-License-Identifier: MIT
// Pixel values into 8-bit RGB without a server: through the channel masks of a TrueColor or
// DirectColor visual of any depth, or from the 16-bit channels of a colormap entry.
#pragma once

#include <cstdint>

struct ChannelMask {
  unsigned long mask = 0;
  int shift = 0;          // of the mask's lowest bit
  unsigned long max = 0;  // the channel's largest value, the mask shifted down
};

struct PixelMasks {
  ChannelMask channels[3];  // red, green, blue
};

// False when a mask is empty or its bits are not contiguous: no picture can be made of it.
bool pixel_masks(unsigned long red, unsigned long green, unsigned long blue, PixelMasks& out);

// 0xRRGGBB, each channel's value scaled to 0..255 with rounding: an 8-bit channel as it is.
std::uint32_t rgb_of_pixel(const PixelMasks& masks, unsigned long pixel);

// 0xRRGGBB of a colormap entry's 16-bit channels, each scaled to 0..255 with rounding.
std::uint32_t rgb_of_color16(unsigned red, unsigned green, unsigned blue);
