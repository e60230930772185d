// The snapshot that answers Expose events without redrawing the widgets, per render mode.
#pragma once

#include "toolkit/frame_buffer.h"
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

// The one backing store of the process.
extern BackingStore backing_store;

// True when the exposed area was repainted from the snapshot and no redraw is needed.
bool expose_from_backing(Display* display, Window window, int x, int y, int width, int height);

// Called at the end of every full redraw pass with the frame that pass composed.
void update_backing(Display* display, Window window, const FrameBuffer& frame);
