// SPDX-License-Identifier: MIT
// The snapshot that answers Expose events without redrawing the widgets, per render mode.
// The snapshot is the finished frame of the last redraw pass itself (see frame_buffer.h).
#pragma once

#include "toolkit/frame_buffer.h"
#include "toolkit/rect.h"
#include "toolkit/settings.h"
#include "toolkit/x_handles.h"

struct BackingStore {
  Pixmap pixmap = 0;  // 0 = none
  int width = 0;
  int height = 0;
  Window window = 0;
  bool valid = false;        // holds a complete copy of the last finished redraw
  bool expose_seen = false;  // no snapshot is taken before the first Expose
};

// The main window's backing store; every other window keeps its own.
extern BackingStore backing_store;

// True when the exposed area was repainted from the snapshot and no redraw is needed.
bool expose_from_backing(BackingStore& store, Display* display, Window window, int x, int y,
                         int width, int height);
bool expose_from_backing(Display* display, Window window, int x, int y, int width, int height);

// Called at the end of every full redraw pass with the frame that pass composed.
void update_backing(BackingStore& store, Display* display, Window window, const FrameBuffer& frame);
void update_backing(Display* display, Window window, const FrameBuffer& frame);

// The decisions behind those two, free of X requests.

// The rectangle limited to a pixmap of that size; empty when it lies wholly outside.
Rect clip_to_pixmap(int x, int y, int width, int height, int pixmap_width, int pixmap_height);

// Whether the snapshot may answer an Expose of this window at all (before asking the server
// for the window's size).
bool backing_usable(const BackingStore& store, RenderMode mode, Window window);

struct ExposePlan {
  bool handled = false;     // false: the caller redraws
  bool invalidate = false;  // the window changed size; the snapshot is stale
  Rect copy;                // what to copy back; empty when nothing is
};

// The answer to an Expose of (x, y, width, height) once the window's current size is known.
ExposePlan plan_expose(const BackingStore& store, RenderMode mode, int window_width,
                       int window_height, int x, int y, int width, int height);

// The backing store after a redraw pass that composed `frame` for `window`.
BackingStore backing_after_redraw(BackingStore store, RenderMode mode, Window window,
                                  const FrameBuffer& frame);
