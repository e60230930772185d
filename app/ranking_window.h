// SPDX-License-Identifier: MIT
// The cgroup ranking's window, "stallviz: cgroups" (STALLVIZ_CGROUPS=top): one list of every
// cgroup with its shares over the last tick, read on the live watch's tick. A click on a header
// sorts by that column; Return or a double click on a row has the main window watch that
// cgroup. It composes through the main window's redraw pass into a frame of its own, and
// answers its Expose from it. Closing it closes only it.
#pragma once

#include <X11/Xlib.h>

#include <tuple>

#include "app/redraw_memory.h"
#include "pressure/ranking_order.h"
#include "toolkit/backing_store.h"
#include "toolkit/display_context.h"
#include "toolkit/frame_buffer.h"
#include "toolkit/widgets/list_view.h"

struct RankingWindow {
  Window window = 0;  // 0 while it is not open
  Window closed = 0;  // the window it was, whose late events are dropped
  GC gc = nullptr;    // its own: the pass hands each window's widgets the GC state it left
  DisplayContext context;
  FrameBuffer frame;
  BackingStore backing;
  int width = 0;
  int height = 0;
  bool shows_frame = false;
  ListView* list = nullptr;
  RedrawMemory memory;
  RankingSort sort;
  RankingPlaces places;
  bool held = false;        // button 1 went down in the list and is not up yet: rows stay put
  bool rows_due = false;    // a tick came while held; its order is shown on the release
  int pressed_header = -1;  // the column whose header the held press began on
  ClickMemory clicks;
};

// The process's one ranking window (main thread only). Its X resources go with the display;
// nothing of it is released at exit.
extern RankingWindow ranking_window;

// The window's widgets in drawing order, for the redraw pass.
inline auto ranking_widget_slots() { return std::tie(ranking_window.list); }

// Opens the window when STALLVIZ_CGROUPS asked for it, beside the main window, and shows the
// ranking (read at once while the live watch runs).
void open_ranking_window();

// Whether the event belongs to the ranking window (or to the one it was before it closed);
// then it is handled, or dropped.
bool ranking_takes_event(XEvent& event);

// The live watch started (at start-up, by Refresh or for another source): the ranking's first
// read, with no shares yet.
void ranking_watch_started();
// The live watch's tick: the shares over it, shown in order.
void ranking_tick();

// What Run selftest adds while the ranking is open: the list's first 10 rows.
void print_ranking_report();
