// SPDX-License-Identifier: MIT
// A colour as three 8-bit channels held in ints, the form widgets and styles keep colours in.
#pragma once

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

constexpr bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
constexpr bool operator!=(Rgb a, Rgb b) { return !(a == b); }

// Key form of a colour: channels truncated to 8 bits and packed as 0xRRGGBB.
constexpr unsigned long packed_rgb(Rgb c) {
  return (static_cast<unsigned long>(c.r & 255) << 16) |
         (static_cast<unsigned long>(c.g & 255) << 8) | static_cast<unsigned long>(c.b & 255);
}
