// SPDX-License-Identifier: MIT
// What the redraw pass keeps from one pass to the next, for each window it composes: each
// widget's drawing as the pass before recorded it and as this pass did, in drawing order, and
// what the frame was composed on. Written only by the pass; when the pixmap or the background
// changes, the next pass composes everything anew.
#pragma once

#include <cstddef>

#include "app/main_widgets.h"
#include "toolkit/draw_list.h"
#include "toolkit/x_handles.h"

// One window's memory, for its widgets in drawing order.
template <std::size_t WidgetCount>
struct WindowRedrawMemory {
  DrawList before[WidgetCount];
  DrawList now[WidgetCount];
  Pixmap pixmap = 0;
  unsigned long background = 0;
};

using RedrawMemory = WindowRedrawMemory<main_widget_count>;

extern RedrawMemory redraw_memory;
