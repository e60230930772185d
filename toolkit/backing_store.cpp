// SPDX-License-Identifier: MIT
// Answering Expose from the last finished frame, and keeping that snapshot current.
#include "toolkit/backing_store.h"

#include <X11/Xlib.h>

#include <algorithm>

// Decides for each Expose whether the window can be refilled by copying from a pixmap, and after
// each redraw which pixmap that is. The deciding functions work on plain values;
// expose_from_backing feeds them the window's size from the server, carries out the plan and
// records the outcome in the store. On a fresh store the first Expose is declined but sets
// expose_seen, without which update_backing keeps nothing. The store holds only the pixmap's id
// and frees nothing here.
BackingStore backing_store;

Rect clip_to_pixmap(int x, int y, int width, int height, int pixmap_width, int pixmap_height) {
  return intersect(rect_at(x, y, width, height), Rect{0, 0, pixmap_width, pixmap_height});
}

bool backing_usable(const BackingStore& store, RenderMode mode, Window window) {
  // The mode is checked as well as the flags because backing_after_redraw leaves an older snapshot
  // in place, still marked valid, when it skips an immediate redraw.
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
  // With a 200 x 100 store, an Expose of 40 x 30 at (180, 90) copies only the 20 x 10 that lies
  // inside.
  if (mode == RenderMode::dirty && width > 0 && height > 0) {
    // A rectangle wholly outside copies nothing and still counts as handled.
    plan.copy = clip_to_pixmap(x, y, width, height, store.width, store.height);
    if (plan.copy.empty()) plan.copy = Rect{};
  } else {
    // Outside dirty mode, or for a rectangle without area, the whole snapshot goes back.
    plan.copy = Rect{0, 0, store.width, store.height};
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

bool expose_from_backing(BackingStore& store, Display* display, Window window, int x, int y,
                         int exposed_width, int exposed_height) {
  // Set ahead of the early returns, so that even a declined Expose lets the redraw after it leave
  // a snapshot.
  store.expose_seen = true;
  const RenderMode mode = current_render_mode();
  if (!backing_usable(store, mode, window)) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  ExposePlan plan = plan_expose(store, mode, attributes.width, attributes.height, x, y,
                                exposed_width, exposed_height);
  // Later Exposes then fail in backing_usable, without asking the server, until a redraw stores a
  // new frame.
  if (plan.invalidate) store.valid = false;
  if (!plan.handled) return false;
  if (!plan.copy.empty()) {
    const Rect& c = plan.copy;
    GC gc = DefaultGC(display, DefaultScreen(display));
    XSetGraphicsExposures(display, gc, False);  // the source pixmap is always complete
    XCopyArea(display, store.pixmap, window, gc, c.left, c.top, static_cast<unsigned>(c.width()),
              static_cast<unsigned>(c.height()), c.left, c.top);
  }
  // A true return tells the caller not to redraw, so the copy is sent now instead of waiting in
  // Xlib's buffer.
  XFlush(display);
  return true;
}

bool expose_from_backing(Display* display, Window window, int x, int y, int width, int height) {
  return expose_from_backing(backing_store, display, window, x, y, width, height);
}

void update_backing(BackingStore& store, Display*, Window window, const FrameBuffer& frame) {
  store = backing_after_redraw(store, current_render_mode(), window, frame);
}

void update_backing(Display* display, Window window, const FrameBuffer& frame) {
  update_backing(backing_store, display, window, frame);
}
