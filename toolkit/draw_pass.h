// SPDX-License-Identifier: MIT
// One drawing pass: where recorded drawings are replayed, through which clip, and what has been
// painted so far for the anti-aliased shapes that blend over it. Each display context holds
// the pass its widgets draw in.
#pragma once

#include <optional>
#include <vector>

#include "toolkit/rect.h"
#include "toolkit/rect_set.h"
#include "toolkit/shape_raster.h"
#include "toolkit/x_handles.h"

struct PanelCache;

// Where a replayed command drew: a fill leaves one known pixel over its whole rectangle, a
// shape blends itself over what lay beneath; anything else leaves its bounds unknown, but for
// an outline's hollow. Kept by value: a drawing replayed alone may be gone before the next.
struct PaintedArea {
  Rect bounds;
  Rect hollow;
  bool opaque = false;
  unsigned long pixel = 0;
  bool is_shape = false;
  PlacedShape shape;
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
  // While a redraw pass repaints part of its frame through a clip: the clip, also set in the
  // GC. Commands that lie wholly outside it are left out, and shapes read back only what it
  // shows.
  const RectSet* clip = nullptr;
  // What the target holds where nothing has been painted since the pass began, when known (a
  // redraw pass clears what it repaints), and what has been painted since, in order.
  std::optional<unsigned long> background;
  std::vector<PaintedArea> painted;
  // Where shapes blended over one known pixel are kept; none: blend every time.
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

// Points a pass outside a redraw pass at another drawable, knowing nothing of what it holds.
inline void aim_pass(DrawPass& pass, Display* display, Drawable target, GC gc) {
  pass.display = display;
  pass.target = target;
  pass.gc = gc;
  pass.target_width = 0;
  pass.target_height = 0;
  pass.background.reset();
  pass.painted.clear();
}
