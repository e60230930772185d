// SPDX-License-Identifier: MIT
// What the redraw pass remembers of the frame it composed last, so that the next pass repaints
// only where widgets changed: one record per widget of the main window, and the conditions the
// frame was composed under (and the same for every other window the pass composes). Written
// only by the pass; a record reset to its defaults (key included) makes the next pass compose
// everything anew.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "app/main_widgets.h"
#include "toolkit/rect.h"

// The GC fields widgets set and may leave behind for the next one: a widget can draw with what
// the one before left (the graph's grid takes the line width), so a pass that skips widgets
// must hand each drawn one the state a pass drawing them all would have.
struct GcState {
  unsigned long foreground = 0;
  int line_width = 0;
  int line_style = 0;
  int cap_style = 0;
  int join_style = 0;
  Font font = 0;
};

inline bool operator==(const GcState& a, const GcState& b) {
  return a.foreground == b.foreground && a.line_width == b.line_width &&
         a.line_style == b.line_style && a.cap_style == b.cap_style &&
         a.join_style == b.join_style && a.font == b.font;
}

// What the previous pass knew about one widget.
struct WidgetRecord {
  std::string signature;
  Rect extent;
  Rect body;           // where the fields after the signature's body mark drew (see paint_extents)
  RectList tail;       // where the fields after the signature's tail mark drew (see tail_extent)
  bool drawn = false;  // then `gc_before` and `gc_after` are what its last draw saw and left
  GcState gc_before;
  GcState gc_after;
};

// What the frame was composed under; any change and the next pass starts from clean.
struct FrameKey {
  Pixmap pixmap = 0;
  unsigned long background = 0;
  bool rounded = false;
};

// One window's memory, for its widgets in drawing order.
template <std::size_t WidgetCount>
struct WindowRedrawMemory {
  WidgetRecord records[WidgetCount];
  FrameKey composed_under;
};

using RedrawMemory = WindowRedrawMemory<main_widget_count>;

// Every pixel the widget's last draw could reach.
inline Rect reach_of(const WidgetRecord& record) {
  return united(record.extent, bounds(record.tail));
}

extern RedrawMemory redraw_memory;
