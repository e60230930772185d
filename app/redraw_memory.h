// SPDX-License-Identifier: MIT
// What the redraw pass keeps of a window from one pass to the next: each widget's drawing as
// the pass before recorded it and as this pass did, in drawing order, and what the frame was
// composed on. Written only by the pass; when the pixmap or the background changes, the next
// pass composes everything anew.
#pragma once

#include <vector>

#include "toolkit/draw_list.h"
#include "toolkit/rect.h"
#include "toolkit/x_handles.h"

struct RedrawMemory {
  std::vector<DrawList> before;
  std::vector<DrawList> now;
  Pixmap pixmap = 0;
  unsigned long background = 0;
  std::vector<Rect> areas;  // where this pass's drawings differ, refilled every pass
};

// The main window's.
extern RedrawMemory redraw_memory;
