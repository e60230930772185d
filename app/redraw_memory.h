// SPDX-License-Identifier: MIT
// What the redraw pass keeps from one pass to the next: each widget's drawing as the pass
// before recorded it and as this pass did, in drawing order, and what the frame was composed
// on. Written only by the pass; when the pixmap or the background changes, the next pass
// composes everything anew.
#pragma once

#include "app/main_widgets.h"
#include "toolkit/draw_list.h"
#include "toolkit/x_handles.h"

struct RedrawMemory {
  DrawList before[main_widget_count];
  DrawList now[main_widget_count];
  Pixmap pixmap = 0;
  unsigned long background = 0;
};

extern RedrawMemory redraw_memory;
