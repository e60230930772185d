// Box primitives every widget draws with: flat Xlib fills and outlines, or in the rounded look
// anti-aliased shapes composited over the drawable's pixels.
#pragma once

#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "toolkit/rgb.h"
#include "toolkit/style.h"

// Carries the knowledge "that fill was anti-aliased" from a fill to the outline drawn after it.
struct AaBox {
  bool antialiased = false;
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};

extern AaBox last_aa_box;

// While a redraw pass repaints only part of its frame (through a clip), rounded boxes read back
// and put back only the pixels inside this half-open rectangle; the rest would be clipped anyway.
struct ReadbackLimit {
  bool active = false;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

extern ReadbackLimit readback_limit;

// While a redraw pass repaints through a clip, the clip's region (else null): a widget may leave
// out a part of its drawing that lies wholly outside it, when that changes nothing else.
extern Region pass_clip_region;

// Set by a redraw pass just before a widget whose first drawing is its rounded face at `box`:
// the frame was cleared to `pixel` and nothing has been drawn yet outside the `painted`
// rectangles (half-open). That face then blends over the colour instead of reading it back
// wherever its read-back misses them all. The next rounded box, whatever it is, clears it.
struct ClearBackdrop {
  bool active = false;
  unsigned long pixel = 0;
  int box_x1 = 0;
  int box_y1 = 0;
  int box_x2 = 0;
  int box_y2 = 0;
  std::vector<ReadbackLimit> painted;  // `active` unused there
};

extern ClearBackdrop clear_backdrop;
extern bool color_box_antialiased;

// True when it drew (or the shape lies wholly outside the drawable); false: draw flat instead.
// Composites over the drawable's own pixels; when they cannot be read back (a window that is
// not viewable) it paints the opaque variant over the backdrop colour instead.
bool render_rounded_aa(Display* display, Drawable drawable, GC gc, int x1, int y1, int x2, int y2,
                       int radius, Rgb top, Rgb bottom, Rgb ring, double shadow_factor);

void fill_style_box(Display* display, Drawable drawable, GC gc, const Style& style, int x1, int y1,
                    int x2, int y2);
void stroke_style_box(Display* display, Drawable drawable, GC gc, const Style& style, int x1,
                      int y1, int x2, int y2);
void draw_panel(Display* display, Drawable drawable, GC gc, const Style& style, int x1, int y1,
                int x2, int y2);
void draw_button_face(Display* display, Drawable drawable, GC gc, const Style& style, int x1,
                      int y1, int x2, int y2);

// Fills with a given colour; the flat fill uses the GC's current foreground, which the caller
// sets to the colour's pixel beforehand.
void fill_color_box(Display* display, Drawable drawable, GC gc, const Style& style, Rgb colour,
                    bool use_gradient, double shadow_factor, int x1, int y1, int x2, int y2,
                    bool white_means_style);

// A pixmap's size never changes, so the frame buffer can tell it once and spare every rounded
// box the XGetGeometry round trip. Forget it before freeing the pixmap (its id may come back).
void remember_pixmap_size(Display* display, Drawable pixmap, int width, int height);
void forget_pixmap_size(Display* display, Drawable pixmap);
