// SPDX-License-Identifier: MIT
// Box primitives against a real X server: composited rounded shapes read back from a pixmap,
// the flat look, the opaque fallback on a window that is not viewable, clipping, and the
// fill-then-outline memory. The box primitives record into a draw list, replayed into a pixmap.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/shape_expect.h"
#include "tests/support/x_client.h"
#include "toolkit/draw_replay.h"
#include "toolkit/rounded_rect.h"
#include "toolkit/settings.h"
#include "toolkit/shape_raster.h"
#include "toolkit/shapes.h"
#include "toolkit/sizes.h"

namespace {

// Wide enough for the list and graph boxes, whose opaque core is filled without read-back.
constexpr int frame_width = 1000;
// Together with the width this sets the size of the pixmap, of the read-back and of the expected
// frames, so all three stay comparable element by element.
constexpr int frame_height = 320;
constexpr std::uint32_t backdrop = 0x0d1117;  // the frame is cleared to the window background

// Tests set this to zero just before the requests whose errors they count.
int x_errors_seen = 0;

// Stands in for Xlib's default handler, which would print the error and end the process. Xlib
// ignores the returned value.
int count_x_error(Display*, XErrorEvent*) {
  ++x_errors_seen;
  return 0;
}

unsigned long pixel_of(Rgb c) { return packed_rgb(c); }

// A dark theme's "default" style, built by hand for a 24-bit TrueColor screen.
Style theme_style() {
  Style s;
  s.bg = Rgb{48, 54, 61};
  s.bg_pressed = Rgb{33, 38, 45};
  s.outline = Rgb{139, 148, 158};
  s.fg = Rgb{230, 237, 243};
  s.bg_pixel = pixel_of(s.bg);
  s.bg_pressed_pixel = pixel_of(s.bg_pressed);
  s.outline_pixel = pixel_of(s.outline);
  s.fg_pixel = pixel_of(s.fg);
  s.loaded = true;
  // The flat-look tests rely on this radius: in a box starting at x = 20 the top edge is straight
  // from x = 26, and the corner pixel stays uncovered.
  s.corner_radius = 6;
  s.border_width = 1;
  s.name = "default";
  return s;
}

ShapeParams panel_params(const Style& style, int w, int h) {
  return panel_params(style.bg, style.outline, w, h);
}

std::vector<std::uint32_t> expected_frame(const ShapeParams& p, int x1, int y1) {
  return expected_frame(frame_width, frame_height, backdrop, p, x1, y1);
}

// Gives each test its own connection, a pixmap cleared to the backdrop, and the rounded look
// switched on. A test records through draw(), which replays into the pixmap, and then looks at
// pixels(). The style is a member, so a test may change it without affecting the next one.
class ShapesOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "no X display";
    XSetErrorHandler(count_x_error);
    int screen = DefaultScreen(display);
    ASSERT_EQ(DefaultDepth(display, screen), 24);
    pixmap = XCreatePixmap(display, RootWindow(display, screen), frame_width, frame_height, 24);
    gc = XCreateGC(display, pixmap, 0, nullptr);
    // The metrics and the look are globals, so they are set afresh here rather than taken over
    // from the test before.
    toolkit_metrics = ToolkitMetrics{};
    rounded_look = true;
    unsetenv("MARIGOLD_ROUNDED");
    pass = direct_pass(display, pixmap, gc);
    // Has to follow the two settings above, since a drawing is started for the look in force at
    // that moment. A test that changes the look must call it again.
    begin_drawing();
    clear();
  }
  void TearDown() override {
    rounded_look = false;
    unsetenv("MARIGOLD_ROUNDED");
    // gtest calls TearDown even when an assertion stopped SetUp, so there may be no connection to
    // release.
    if (!display) return;
    XFreeGC(display, gc);
    XFreePixmap(display, pixmap);
    XCloseDisplay(display);
  }

  // A new drawing, for the look in force now.
  void begin_drawing() { start_drawing(list, antialias_possible(display)); }

  // Records with `record` as the drawing's next part, and replays that part into the pixmap.
  template <typename Record>
  void draw(Record record) {
    // The list keeps its earlier commands and its memory of the last fill from one draw() to the
    // next, which the fill-then-outline tests depend on. Only the new commands may be replayed,
    // though: with 3 recorded before and 2 added, the copy loses its first 3. Replaying those
    // again would blend the same shapes onto themselves.
    const auto first = static_cast<std::ptrdiff_t>(list.commands.size());
    record(list);
    DrawList added = list;
    added.commands.erase(added.commands.begin(), added.commands.begin() + first);
    replay(pass, added);
  }

  // Also leaves the backdrop as the foreground of gc, so a test that cares about the foreground
  // sets it after this.
  void clear() {
    XSetForeground(display, gc, backdrop);
    XFillRectangle(display, pixmap, gc, 0, 0, frame_width, frame_height);
  }

  // Returns the frame row by row, with anything above the 24 colour bits masked off. A failed read
  // gives an empty vector, which cannot equal a full frame.
  std::vector<std::uint32_t> pixels() {
    XImage* image =
        XGetImage(display, pixmap, 0, 0, frame_width, frame_height, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> out;
    if (!image) return out;
    for (int y = 0; y < frame_height; ++y)
      for (int x = 0; x < frame_width; ++x)
        out.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
    XDestroyImage(image);
    return out;
  }

  // Goes round the draw list to get at the return value and to use the target size held in pass.
  // The face runs from the lighter to the darker shade, as a panel's does, so the result can be
  // compared with panel_params.
  bool draw_panel_drew(int x1, int y1, int x2, int y2) {
    return render_rounded_aa(pass, Rect{x1, y1, x2, y2},
                             RoundedFace{corner_radius_for(x2 - x1, y2 - y1, 0), lighter(style.bg),
                                         darker(style.bg), style.outline, 1.0});
  }

  static std::uint32_t at(const std::vector<std::uint32_t>& frame, int x, int y) {
    return frame[pixel_index(x, y, frame_width)];
  }

  Display* display = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;
  DrawPass pass;
  DrawList list;
  Style style = theme_style();
};

}  // namespace

TEST_F(ShapesOnX, RoundedPanelHasGradientAndSoftCorners) {
  draw([&](DrawList& l) { draw_panel(l, style, Rect{20, 20, 140, 54}); });
  std::vector<std::uint32_t> frame = pixels();
  // The box covers y from 20 to 53, so these two samples lie just inside its top and bottom edges,
  // in the same column.
  std::uint32_t top = at(frame, 80, 23);
  std::uint32_t bottom = at(frame, 80, 50);
  EXPECT_GT(red_of(top), red_of(bottom));
  EXPECT_GT(blue_of(top), blue_of(bottom));
  std::uint32_t corner = at(frame, 22, 22);
  EXPECT_NE(corner, backdrop);
  // Same row, but past the corner: the corner pixel must match neither the background nor the
  // straight part of the box, so it is a blend.
  EXPECT_NE(corner, at(frame, 30, 22));
  EXPECT_EQ(frame, expected_frame(panel_params(style, 120, 34), 20, 20));
}

TEST_F(ShapesOnX, FlatLookFillsWithoutIntermediateValues) {
  // rounded_look is still true from SetUp, so it is the environment variable alone that turns the
  // look off here.
  for (const char* off : {"0", "off"}) {
    setenv("MARIGOLD_ROUNDED", off, 1);
    begin_drawing();
    clear();
    draw([&](DrawList& l) { fill_style_box(l, style, Rect{20, 20, 140, 54}); });
    EXPECT_FALSE(list.last_fill_antialiased);
    std::vector<std::uint32_t> frame = pixels();
    EXPECT_EQ(at(frame, 80, 37), style.bg_pixel);
    EXPECT_EQ(at(frame, 26, 20), style.bg_pixel);  // where the top edge leaves the corner arc
    EXPECT_EQ(at(frame, 20, 20), backdrop);        // the corner arc cuts the corner pixel
    // Stops at the first stray pixel; an EXPECT could report up to 1000 * 320 = 320000 of them.
    for (std::uint32_t p : frame) ASSERT_TRUE(p == backdrop || p == style.bg_pixel) << std::hex << p;
  }
}

TEST_F(ShapesOnX, SmallBoxIsFilledSquareInTheFlatLook) {
  rounded_look = false;
  begin_drawing();
  // Two radii of 6 use up the whole width of 12 and leave no straight edge between the arcs. The
  // corner pixel is filled here, whereas the 120 px box in the test above leaves it as backdrop.
  draw([&](DrawList& l) { fill_style_box(l, style, Rect{20, 20, 32, 60}); });  // 12 px, radius 6
  EXPECT_EQ(at(pixels(), 20, 20), style.bg_pixel);
}

TEST_F(ShapesOnX, FlatColourBoxUsesTheGivenPixel) {
  rounded_look = false;
  begin_drawing();
  // Set to true beforehand so that the check below proves the flat fill clears it.
  list.color_box_antialiased = true;
  draw([&](DrawList& l) {
    // The pixel value differs from both the white given beside it and the style's own fill, so the
    // read-back shows which of them was used.
    fill_color_box(l, style, Rect{10, 10, 40, 30},
                   ColourFill{Rgb{255, 255, 255}, true, 1.0, true, 0xff0000});
  });
  EXPECT_FALSE(list.color_box_antialiased);
  std::vector<std::uint32_t> frame = pixels();
  EXPECT_EQ(at(frame, 10, 10), 0xff0000u);
  EXPECT_EQ(at(frame, 39, 29), 0xff0000u);
  // Right and bottom edges are exclusive: a box from 10 to 40 covers x = 10 to 39.
  EXPECT_EQ(at(frame, 40, 30), backdrop);
}

TEST_F(ShapesOnX, RoundedColourBoxTakesTheStyleForWhiteAndMarksItself) {
  draw([&](DrawList& l) {
    fill_color_box(l, style, Rect{10, 10, 25, 25}, ColourFill{Rgb{255, 255, 255}, true, 0.0, true});
  });
  EXPECT_TRUE(list.color_box_antialiased);
  ShapeParams p = panel_params(style, 15, 15);
  // The fill asked for a strength of 0.0, so the shadow is taken out of the expected panel as
  // well.
  p.shadow_strength = 0;
  EXPECT_EQ(pixels(), expected_frame(p, 10, 10));
}

// The rounded look is on here; it is the fill without a gradient that makes the box flat, right
// into its corner pixel.
TEST_F(ShapesOnX, ColourBoxWithoutGradientIsFlat) {
  draw([&](DrawList& l) {
    fill_color_box(l, style, Rect{10, 10, 40, 30},
                   ColourFill{Rgb{0, 255, 0}, false, 1.0, false, 0x00ff00});
  });
  EXPECT_FALSE(list.color_box_antialiased);
  EXPECT_EQ(at(pixels(), 10, 10), 0x00ff00u);
}

TEST_F(ShapesOnX, TooThinBoxesAreRefusedAndThreePixelsAreDrawn) {
  // Equal top and bottom colours and no shadow, so the one inner pixel of the 3 by 3 box, at (11,
  // 11), must be exactly the fill colour.
  const RoundedFace face{1, style.bg, style.bg, style.outline, 0.0};
  // 12 - 10 = 2 pixels wide, and in the next call 2 pixels high: one short of the smallest size
  // that is drawn.
  EXPECT_FALSE(render_rounded_aa(pass, Rect{10, 10, 12, 20}, face));
  EXPECT_FALSE(render_rounded_aa(pass, Rect{10, 10, 20, 12}, face));
  EXPECT_TRUE(render_rounded_aa(pass, Rect{10, 10, 13, 13}, face));
  EXPECT_EQ(at(pixels(), 11, 11), pixel_of(style.bg));
}

TEST_F(ShapesOnX, NotViewableWindowFallsBackToTheOpaqueVariant) {
  // Never mapped, so the server refuses to read it back. The window has the root's depth, which is
  // why a GC made for the pixmap can be used on it.
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0,
                                      0, backdrop);
  x_errors_seen = 0;
  DrawPass on_window = direct_pass(display, window, gc);
  EXPECT_TRUE(render_rounded_aa(on_window, Rect{10, 10, 110, 44},
                                RoundedFace{8, style.bg, style.bg, style.outline, 1.0}));
  // Errors arrive asynchronously; the round trip makes sure they have all been counted before the
  // check.
  XSync(display, False);
  EXPECT_EQ(x_errors_seen, 1);  // the refused read-back, reported as a value
  XDestroyWindow(display, window);
}

TEST_F(ShapesOnX, BadDrawableMeansDrawFlat) {
  x_errors_seen = 0;
  // An id this test never created. Unlike the unmapped window, which still gets its box, this one
  // must yield false.
  DrawPass on_nothing = direct_pass(display, pixmap + 4096, gc);
  EXPECT_FALSE(render_rounded_aa(on_nothing, Rect{10, 10, 110, 44},
                                 RoundedFace{8, style.bg, style.bg, style.outline, 1.0}));
  XSync(display, False);
  EXPECT_GE(x_errors_seen, 1);
}

TEST_F(ShapesOnX, ClippedBoxesCompositeOnlyTheirVisiblePart) {
  const int w = frame_width, h = frame_height;
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {
      {-30, -10, 60, 40},            // top-left corner outside
      {w - 40, h - 30, w + 60, h + 20},  // bottom-right outside
      {w + 5, 10, w + 60, 40},       // only the shadow reaches in
      {w + 60, h + 60, w + 160, h + 100},  // wholly outside
      {-100, 10, -50, 40},
      {20, 40, 940, 270},            // the list: core filled, bands read back
      {-100, -50, 820, 180},         // large and clipped on two sides
      {w - 400, h - 200, w + 520, h + 30},
      {-900, 20, 20, 250},           // the visible core is a sliver
  };
  // The first round leaves the target size at zero, so it is asked from the server; the second
  // supplies it in pass. Both must give the same pixels.
  for (bool remembered : {false, true}) {
    if (remembered) {
      pass.target_width = frame_width;
      pass.target_height = frame_height;
    }
    for (const Case& c : cases) {
      clear();
      // True even for a box wholly outside: having nothing to draw counts as done, not as a reason
      // to fall back to the flat look.
      EXPECT_TRUE(draw_panel_drew(c.x1, c.y1, c.x2, c.y2));
      EXPECT_EQ(pixels(), expected_frame(panel_params(style, c.x2 - c.x1, c.y2 - c.y1), c.x1,
                                         c.y1))
          << c.x1 << "," << c.y1 << " remembered " << remembered;
    }
  }
}

TEST_F(ShapesOnX, OutlineAfterAntialiasedFillDrawsNothingWithBorderOne) {
  draw([&](DrawList& l) { fill_style_box(l, style, Rect{20, 20, 140, 54}); });
  EXPECT_TRUE(list.last_fill_antialiased);
  std::vector<std::uint32_t> filled = pixels();
  // The antialiased fill already contains the outline, so a stroke on the same rectangle adds
  // nothing and uses up the memory of that fill.
  draw([&](DrawList& l) { stroke_style_box(l, style, Rect{20, 20, 140, 54}); });
  EXPECT_EQ(pixels(), filled);
  EXPECT_FALSE(list.last_fill_antialiased);
  draw([&](DrawList& l) { stroke_style_box(l, style, Rect{20, 20, 140, 54}); });  // used once
  EXPECT_NE(pixels(), filled);
}

TEST_F(ShapesOnX, OutlineStillDrawsOnAnotherRectangleOrWithAWideBorder) {
  draw([&](DrawList& l) { fill_style_box(l, style, Rect{20, 20, 140, 54}); });
  std::vector<std::uint32_t> filled = pixels();
  // Same size but 40 pixels lower, so it does not match the remembered rectangle and the stroke is
  // drawn.
  draw([&](DrawList& l) { stroke_style_box(l, style, Rect{20, 60, 140, 94}); });
  EXPECT_NE(pixels(), filled);

  clear();
  style.border_width = 2;
  draw([&](DrawList& l) { fill_style_box(l, style, Rect{20, 20, 140, 54}); });
  filled = pixels();
  draw([&](DrawList& l) { stroke_style_box(l, style, Rect{20, 20, 140, 54}); });
  EXPECT_NE(pixels(), filled);
}

TEST_F(ShapesOnX, RepeatedFramesAreIdentical) {
  std::vector<std::uint32_t> first;
  // State carried from one frame to the next, such as a changed GC or a stale cached shape, would
  // show as a difference from frame 0. The three shapes mix small boxes with one 920 pixels wide.
  for (int frame = 0; frame < 100; ++frame) {
    clear();
    begin_drawing();
    draw([&](DrawList& l) {
      draw_panel(l, style, Rect{20, 20, 140, 54});
      draw_button_face(l, style, Rect{150, 20, 230, 54});
      fill_color_box(l, style, Rect{20, 100, 940, 290},
                     ColourFill{Rgb{30, 40, 50}, true, 1.0, true});
    });
    if (frame == 0) {
      first = pixels();
      continue;
    }
    ASSERT_EQ(pixels(), first) << "frame " << frame;
  }
}

TEST_F(ShapesOnX, RememberedPixmapSizeStandsInForTheGeometryQuery) {
  std::vector<std::uint32_t> empty = pixels();
  pass.target_width = 100;  // deliberately smaller than the pixmap
  pass.target_height = 50;
  // The box starts at x = 150, beyond the remembered width of 100 though well inside the real
  // pixmap. An untouched frame therefore proves that the remembered size was used.
  EXPECT_TRUE(draw_panel_drew(150, 60, 200, 90));
  EXPECT_EQ(pixels(), empty);
  // Zero means the size is not known, so it is asked from the server and the same box now appears.
  pass.target_width = pass.target_height = 0;
  EXPECT_TRUE(draw_panel_drew(150, 60, 200, 90));
  EXPECT_EQ(pixels(), expected_frame(panel_params(style, 50, 30), 150, 60));
}

TEST_F(ShapesOnX, LargeBoxGivesTheGcItsForegroundBack) {
  // A value that no colour of the style or the backdrop shares, so a foreground left over from
  // filling the core cannot pass for it.
  XSetForeground(display, gc, 0x123456);
  draw([&](DrawList& l) { draw_panel(l, style, Rect{20, 40, 940, 270}); });
  XGCValues values;
  XGetGCValues(display, gc, GCForeground, &values);
  EXPECT_EQ(values.foreground, 0x123456u);
}

TEST_F(ShapesOnX, LargeBoxOnNotViewableWindowFallsBackOnce) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 320, 0,
                                      0, backdrop);
  x_errors_seen = 0;
  DrawPass on_window = direct_pass(display, window, gc);
  EXPECT_TRUE(render_rounded_aa(on_window, Rect{20, 40, 940, 270},
                                RoundedFace{18, style.bg, style.bg, style.outline, 1.0}));
  XSync(display, False);
  // The bands of a large box are read back separately; exactly one error shows that the first
  // refusal ends the attempts.
  EXPECT_EQ(x_errors_seen, 1);
  XDestroyWindow(display, window);
}
