// SPDX-License-Identifier: MIT
// On a 30-bit screen (10-bit channels) the read-back words are not 0x00RRGGBB, so the
// composite takes the per-pixel path; the result must still be the 8-bit blend.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "tests/shape_expect.h"
#include "toolkit/draw_replay.h"
#include "toolkit/settings.h"
#include "toolkit/shapes.h"

namespace {

// Draws panels on a 30-bit screen and compares the read-back pixels with the frame that
// expected_frame computes in 8-bit colour. The background goes out through to_30_bit and each
// pixel comes back through from_30_bit, so both sides of the comparison are 0xRRGGBB words.
constexpr int width = 1000;
constexpr int height = 300;

// Scales each channel to 10 bits, rounded to nearest: 48 becomes (48 * 1023 + 127) / 255 = 193.
unsigned long to_30_bit(std::uint32_t rgb) {
  auto up = [](unsigned long v) { return (v * 1023 + 127) / 255; };
  return up((rgb >> 16) & 255) << 20 | up((rgb >> 8) & 255) << 10 | up(rgb & 255);
}

// Undoes to_30_bit: 193 becomes (193 * 255 + 511) / 1023 = 48. The 10-bit steps are finer than the
// 8-bit ones, so every 8-bit value survives the round trip.
std::uint32_t from_30_bit(unsigned long p) {
  auto down = [](unsigned long v) { return static_cast<std::uint32_t>((v * 255 + 511) / 1023); };
  return down((p >> 20) & 1023) << 16 | down((p >> 10) & 1023) << 8 | down(p & 1023);
}

}  // namespace

TEST(ShapesOnDeepScreen, CompositeEqualsTheEightBitBlend) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int screen = DefaultScreen(display);
  ASSERT_EQ(DefaultDepth(display, screen), 30);
  Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), width, height, 30);
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  const std::uint32_t background = 0x0d1117;
  rounded_look = true;
  Style style;
  style.bg = Rgb{48, 54, 61};
  style.outline = Rgb{139, 148, 158};
  style.loaded = true;

  struct Box {
    int x1, y1, x2, y2;
  } boxes[] = {{30, 20, 150, 54}, {20, 40, 940, 270}};  // read back whole; core filled
  for (const Box& b : boxes) {
    // The composite blends with what is already there, so the first box must be wiped before the
    // second is drawn.
    XSetForeground(display, gc, to_30_bit(background));
    XFillRectangle(display, pixmap, gc, 0, 0, width, height);
    DrawPass pass = direct_pass(display, pixmap, gc);
    DrawList list;
    start_drawing(list, antialias_possible(display));
    draw_panel(list, style, Rect{b.x1, b.y1, b.x2, b.y2});
    replay(pass, list);
    XImage* image = XGetImage(display, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::vector<std::uint32_t> frame;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) frame.push_back(from_30_bit(XGetPixel(image, x, y)));
    XDestroyImage(image);
    ShapeParams p = panel_params(style.bg, style.outline, b.x2 - b.x1, b.y2 - b.y1);
    // The width printed on failure tells which box it was: 120 or 920.
    EXPECT_EQ(frame, expected_frame(width, height, background, p, b.x1, b.y1)) << b.x2 - b.x1;
  }
  rounded_look = false;
  XFreeGC(display, gc);
  XFreePixmap(display, pixmap);
  XCloseDisplay(display);
}
