// SPDX-License-Identifier: MIT
// Off-screen composition: the redraw passes compose the window's frame in one pixmap of its
// size and put it on the window with a single copy, so nothing flickers. The pixmap keeps the
// last frame between passes; each pass brings it up to what a pass from a clean background
// would compose.
#pragma once

#include "toolkit/rect.h"
#include "toolkit/x_handles.h"

struct FrameBuffer {
  Pixmap pixmap = 0;
  int width = 0;
  int height = 0;
};

// Creates the pixmap, or replaces it when the size changed; true when it is new.
bool ensure_frame_buffer(FrameBuffer& frame, Display* display, Window window, int width,
                         int height, int depth);
void clear_frame(const FrameBuffer& frame, Display* display, GC gc, unsigned long background);
void present_frame(const FrameBuffer& frame, Display* display, Window window, GC gc);
// Copies only this part of the frame, for a window that already shows the rest of it.
void present_frame_area(const FrameBuffer& frame, Display* display, Window window, GC gc,
                        const Rect& area);
