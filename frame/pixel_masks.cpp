// SPDX-License-Identifier: MIT
// Channel masks and 16-bit colours into 8-bit RGB.
#include "frame/pixel_masks.h"

namespace {

bool channel_of(unsigned long mask, ChannelMask& channel) {
  if (mask == 0) return false;
  int shift = 0;
  while ((mask >> shift & 1) == 0) ++shift;
  const unsigned long max = mask >> shift;
  if ((max & (max + 1)) != 0) return false;  // a gap between the mask's bits
  channel = ChannelMask{mask, shift, max};
  return true;
}

// Rounded to the nearest of 0..255; the product fits since a channel has at most 32 bits.
std::uint32_t scaled_to_byte(unsigned long long value, unsigned long long max) {
  return static_cast<std::uint32_t>((value * 255 + max / 2) / max);
}

}  // namespace

bool pixel_masks(unsigned long red, unsigned long green, unsigned long blue, PixelMasks& out) {
  return channel_of(red, out.channels[0]) && channel_of(green, out.channels[1]) &&
         channel_of(blue, out.channels[2]);
}

std::uint32_t rgb_of_pixel(const PixelMasks& masks, unsigned long pixel) {
  std::uint32_t rgb = 0;
  for (const ChannelMask& channel : masks.channels)
    rgb = rgb << 8 | scaled_to_byte((pixel & channel.mask) >> channel.shift, channel.max);
  return rgb;
}

std::uint32_t rgb_of_color16(unsigned red, unsigned green, unsigned blue) {
  return scaled_to_byte(red, 65535) << 16 | scaled_to_byte(green, 65535) << 8 |
         scaled_to_byte(blue, 65535);
}
