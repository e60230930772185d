// Off-screen composition: each redraw pass paints into one pixmap of the window's size, cleared
// to the window background, and a single copy puts the finished frame on the window. A frame
// therefore never depends on what earlier frames left behind, and nothing flickers.
#pragma once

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
void present_frame_area(const FrameBuffer& frame, Display* display, Window window, GC gc, int x,
                        int y, int width, int height);
