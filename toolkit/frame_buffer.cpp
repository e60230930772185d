// SPDX-License-Identifier: MIT
// The off-screen pixmap each redraw pass composes its frame in.
#include "toolkit/frame_buffer.h"

#include <X11/Xlib.h>

bool ensure_frame_buffer(FrameBuffer& frame, Display* display, Window window, int width, int height,
                         int depth) {
  if (frame.pixmap && frame.width == width && frame.height == height) return false;
  if (frame.pixmap) XFreePixmap(display, frame.pixmap);
  frame = FrameBuffer{};
  // A pixmap cannot be empty; a zero-sized window gets no frame until it has a size.
  if (width <= 0 || height <= 0) return false;
  frame.pixmap = XCreatePixmap(display, window, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), static_cast<unsigned>(depth));
  frame.width = width;
  frame.height = height;
  return true;
}

void clear_frame(const FrameBuffer& frame, Display* display, GC gc, unsigned long background) {
  if (!frame.pixmap) return;
  XSetForeground(display, gc, background);
  XFillRectangle(display, frame.pixmap, gc, 0, 0, static_cast<unsigned>(frame.width),
                 static_cast<unsigned>(frame.height));
}

void present_frame(const FrameBuffer& frame, Display* display, Window window, GC gc) {
  present_frame_area(frame, display, window, gc, Rect{0, 0, frame.width, frame.height});
}

void present_frame_area(const FrameBuffer& frame, Display* display, Window window, GC gc,
                        const Rect& area) {
  if (!frame.pixmap || area.empty()) return;
  // A pixmap source is always complete: no GraphicsExpose or NoExpose event is wanted.
  XSetGraphicsExposures(display, gc, False);
  XCopyArea(display, frame.pixmap, window, gc, area.left, area.top,
            static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), area.left,
            area.top);
}
