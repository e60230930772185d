// SPDX-License-Identifier: MIT
// On a screen shallower than 24 bits the rounded look cannot composite, so every box is flat.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <set>

#include "toolkit/draw_replay.h"
#include "toolkit/settings.h"
#include "toolkit/shapes.h"

// Draws one box with the rounded look switched on into a 16-bit pixmap and reads every pixel back,
// expecting only the plain fill, outline and black. The direct call to render_rounded_aa has to
// refuse first. The same rectangle then goes through draw_panel into a list started with the
// answer of antialias_possible, and replay puts it in the pixmap.
TEST(ShapesOnShallowScreen, RoundedLookFallsBackToFlatBoxes) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int screen = DefaultScreen(display);
  ASSERT_EQ(DefaultDepth(display, screen), 16);
  Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), 160, 80, 16);
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XSetForeground(display, gc, 0);
  XFillRectangle(display, pixmap, gc, 0, 0, 160, 80);
  rounded_look = true;
  Style style;
  style.bg = Rgb{255, 0, 0};
  style.bg_pixel = 0xf800;
  style.outline = Rgb{0, 0, 255};
  style.outline_pixel = 0x001f;
  style.loaded = true;

  DrawPass pass = direct_pass(display, pixmap, gc);
  EXPECT_FALSE(render_rounded_aa(pass, Rect{10, 10, 110, 44},
                                 RoundedFace{8, style.bg, style.bg, style.outline, 1.0}));
  DrawList list;
  start_drawing(list, antialias_possible(display));
  draw_panel(list, style, Rect{10, 10, 110, 44});
  replay(pass, list);
  XImage* image = XGetImage(display, pixmap, 0, 0, 160, 80, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(XGetPixel(image, 60, 27), 0xf800u);
  EXPECT_EQ(XGetPixel(image, 10, 10), 0x001fu);  // the flat outline
  // A single blended edge pixel would add a fourth value to this set, so the comparison rules out
  // antialiasing across the whole pixmap, not just at the two sampled points.
  std::set<unsigned long> seen;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x) seen.insert(XGetPixel(image, x, y));
  EXPECT_EQ(seen, (std::set<unsigned long>{0, 0x001f, 0xf800}));
  XDestroyImage(image);
  rounded_look = false;
  XFreeGC(display, gc);
  XFreePixmap(display, pixmap);
  XCloseDisplay(display);
}
