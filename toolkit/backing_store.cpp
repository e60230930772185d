// Answering Expose from the last finished frame, and keeping that snapshot current.
#include "toolkit/backing_store.h"

#include <X11/Xlib.h>

#include <algorithm>

BackingStore backing_store;

CopyRect clip_to_pixmap(int x, int y, int width, int height, int pixmap_width, int pixmap_height) {
  const int left = std::max(x, 0);
  const int right = std::min(pixmap_width, x + width);
  const int top = std::max(y, 0);
  const int bottom = std::min(pixmap_height, y + height);
  return CopyRect{left, top, right - left, bottom - top};
}

bool backing_usable(const BackingStore& store, RenderMode mode, Window window) {
  return mode != RenderMode::immediate && store.valid && store.pixmap != 0 &&
         store.window == window;
}

ExposePlan plan_expose(const BackingStore& store, RenderMode mode, int window_width,
                       int window_height, int x, int y, int width, int height) {
  ExposePlan plan;
  if (window_width != store.width || window_height != store.height) {
    plan.invalidate = true;
    return plan;
  }
  plan.handled = true;
  if (mode == RenderMode::dirty && width > 0 && height > 0) {
    // A rectangle wholly outside copies nothing and still counts as handled.
    plan.copy = clip_to_pixmap(x, y, width, height, store.width, store.height);
    if (plan.copy.empty()) plan.copy = CopyRect{};
  } else {
    plan.copy = CopyRect{0, 0, store.width, store.height};
  }
  return plan;
}

BackingStore backing_after_redraw(BackingStore store, RenderMode mode, Window window,
                                  const FrameBuffer& frame) {
  if (mode == RenderMode::immediate || !store.expose_seen) return store;
  // The frame was composed for this window: a complete snapshot of it, whatever came before.
  store.window = window;
  store.pixmap = frame.pixmap;
  store.width = frame.width;
  store.height = frame.height;
  store.valid = frame.pixmap != 0;
  return store;
}

bool expose_from_backing(Display* display, Window window, int x, int y, int width, int height) {
  backing_store.expose_seen = true;
  const RenderMode mode = current_render_mode();
  if (!backing_usable(backing_store, mode, window)) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  ExposePlan plan =
      plan_expose(backing_store, mode, attributes.width, attributes.height, x, y, width, height);
  if (plan.invalidate) backing_store.valid = false;
  if (!plan.handled) return false;
  if (!plan.copy.empty()) {
    GC gc = DefaultGC(display, DefaultScreen(display));
    XSetGraphicsExposures(display, gc, False);  // the source pixmap is always complete
    XCopyArea(display, backing_store.pixmap, window, gc, plan.copy.x, plan.copy.y,
              static_cast<unsigned>(plan.copy.width), static_cast<unsigned>(plan.copy.height),
              plan.copy.x, plan.copy.y);
  }
  XFlush(display);
  return true;
}

void update_backing(Display*, Window window, const FrameBuffer& frame) {
  backing_store = backing_after_redraw(backing_store, current_render_mode(), window, frame);
}
