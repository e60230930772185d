// SPDX-License-Identifier: MIT
// One drawing pass: where widgets and the box primitives paint, and the state one primitive
// hands to the next. Each display context holds the pass its widgets draw in.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/rect.h"
#include "toolkit/x_handles.h"

struct PanelCache;

// Set by a redraw pass just before a widget whose first drawing is its rounded face at `box`:
// the frame was cleared to `pixel` and nothing has been drawn yet outside the `painted`
// rectangles. That face then blends over the colour instead of reading it back wherever its
// read-back misses them all. The next rounded box, whatever it is, clears `active`.
struct ClearBackdrop {
  bool active = false;
  unsigned long pixel = 0;
  Rect box;
  std::vector<Rect> painted;
};

// Carries the knowledge "that fill was anti-aliased" from a fill to the outline drawn after it.
struct AaBox {
  bool antialiased = false;
  Rect box;
};

struct DrawPass {
  Display* display = nullptr;
  Drawable target = 0;
  GC gc = nullptr;
  // The target's size when the pass knows it (the frame pixmap of a redraw pass), which spares
  // every rounded box the XGetGeometry round trip; 0 x 0: ask the server.
  int target_width = 0;
  int target_height = 0;
  // Inside a redraw pass, which flushes once when the frame is shown.
  bool composing = false;
  // While a redraw pass repaints part of its frame through a clip: the clip's region (a widget
  // may leave out what lies wholly outside it, when that changes nothing else), and the
  // rectangle that rounded boxes read back and put back (the rest would be clipped anyway).
  Region clip = nullptr;
  std::optional<Rect> readback_limit;
  ClearBackdrop backdrop;
  AaBox last_aa_box;
  bool color_box_antialiased = false;
  // Where rounded boxes over a clear backdrop keep their blended look; none: blend every time.
  PanelCache* panels = nullptr;
};

// A pass that paints straight into `target`, as a widget drawn outside a redraw pass does.
inline DrawPass direct_pass(Display* display, Drawable target, GC gc) {
  DrawPass pass;
  pass.display = display;
  pass.target = target;
  pass.gc = gc;
  return pass;
}

// Points a pass outside a redraw pass at another drawable; what it carries stays.
inline void aim_pass(DrawPass& pass, Display* display, Drawable target, GC gc) {
  pass.display = display;
  pass.target = target;
  pass.gc = gc;
  pass.target_width = 0;
  pass.target_height = 0;
}
