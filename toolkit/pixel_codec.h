// SPDX-License-Identifier: MIT
// Pixels of the root visual as 0x00RRGGBB words and back, and the images that carry them: what
// the anti-aliased compositing reads from and writes to the pass target.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "toolkit/draw_pass.h"
#include "toolkit/rect.h"

// Whether the display's default visual can show anti-aliased shapes (TrueColor, 24 bits or more).
bool visual_supports_aa(Display* display);

// The pass target's size, from the pass or the server; false when the server refuses.
bool target_size(const DrawPass& pass, int& width, int& height);

// 8-bit channels <-> pixels of the root visual, for layouts other than plain 0x00RRGGBB.
struct ChannelCodec {
  unsigned long mask[3];
  int shift[3];
  unsigned long max[3];
};

ChannelCodec codec_for(const Visual* visual);
std::uint32_t decode_pixel(const ChannelCodec& codec, unsigned long pixel);
unsigned long encode_pixel(const ChannelCodec& codec, std::uint32_t rgb);

// Image words can be used as 0x00RRGGBB straight from the buffer.
bool is_plain_rgb_layout(const XImage* image, const Visual* visual);

// Writes 0x00RRGGBB pixels into a fresh image of the root visual and puts it at (x, y).
bool put_rgb_pixels(const DrawPass& pass, const std::uint32_t* pixels, int x, int y, int width,
                    int height);

// An image of the root visual filled with one pixel: what reading back a clear area gives.
// Null when none can be made.
XImage* image_of_pixel(Display* display, const Rect& area, unsigned long pixel);
