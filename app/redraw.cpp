// SPDX-License-Identifier: MIT
// The redraw pass. Each pass records what every widget draws and compares it with what it drew
// the pass before: only where commands differ is the frame cleared and every command that
// reaches there replayed, in order and through that clip, so the frame always holds what a pass
// from a clean background would compose. The part that changed goes to the window in one copy.
#include "app/redraw.h"

#include <X11/Xutil.h>

#include <utility>

#include "app/main_widgets.h"
#include "app/main_window.h"
#include "app/redraw_memory.h"
#include "toolkit/backing_store.h"

namespace {

Rect frame_bounds() { return Rect{0, 0, main_frame.width, main_frame.height}; }

void add_to_region(Region region, const Rect& area) {
  const Rect c = intersect(area, frame_bounds());
  if (c.empty()) return;
  XRectangle r{static_cast<short>(c.left), static_cast<short>(c.top),
               static_cast<unsigned short>(c.width()), static_cast<unsigned short>(c.height())};
  XUnionRectWithRegion(&r, region, region);
}

Rect box_of(Region region) {
  XRectangle box;
  XClipBox(region, &box);
  return rect_at(box.x, box.y, box.width, box.height);
}

void add_fills(Region region, const DrawList& drawing) {
  for_each_fill(drawing, [&](const Rect& r) { add_to_region(region, r); });
}

void record_widgets() {
  for_each_main_widget([](auto& widget, std::size_t index) {
    std::swap(redraw_memory.before[index], redraw_memory.now[index]);
    record(widget, redraw_memory.now[index]);
  });
}

// Where the drawings changed: the areas of the commands one of them lacks, but not where a
// widget later in the order fills opaquely: those pixels are the later widget's alone.
void collect_damage(Region damage) {
  Region covered = XCreateRegion();
  Region mine = XCreateRegion();
  for (std::size_t index = main_widget_count; index-- > 0;) {
    for_each_change(redraw_memory.before[index], redraw_memory.now[index],
                    [&](const DrawCommand& command) {
                      Rect parts[4];
                      for (int i = areas_of(command, parts); i-- > 0;)
                        add_to_region(mine, parts[i]);
                    });
    if (!XEmptyRegion(mine)) {
      XSubtractRegion(mine, covered, mine);
      XUnionRegion(damage, mine, damage);
      XSubtractRegion(mine, mine, mine);
    }
    add_fills(covered, redraw_memory.now[index]);
  }
  XDestroyRegion(mine);
  XDestroyRegion(covered);
}

// Clears `area` to the background except where widgets fill opaquely anyway: the fill is the
// larger part of a full pass's server time.
void clear_outside_fills(Region area) {
  Region bare = XCreateRegion();
  for (const DrawList& drawing : redraw_memory.now) add_fills(bare, drawing);
  XSubtractRegion(area, bare, bare);
  if (!XEmptyRegion(bare)) {
    XSetRegion(display, main_context.gc, bare);
    clear_frame(main_frame, display, main_context.gc, window_background);
    XSetClipMask(display, main_context.gc, None);
  }
  XDestroyRegion(bare);
}

// Repaints the damaged area: cleared, then every command that reaches it replayed through it.
void compose(Region damage) {
  DrawPass& pass = main_context.pass;
  clear_outside_fills(damage);
  XSetRegion(display, main_context.gc, damage);
  pass.clip = damage;
  pass.readback_limit = box_of(damage);
  pass.background = window_background;
  pass.painted.clear();
  for (const DrawList& drawing : redraw_memory.now) replay(pass, drawing);
  XSetClipMask(display, main_context.gc, None);
  pass.clip = nullptr;
  pass.readback_limit.reset();
  pass.background.reset();
}

// Widgets draw into the frame while the pass composes it; the frame's size saves every rounded
// box a round trip.
void begin_pass() {
  DrawPass& pass = main_context.pass;
  pass.display = display;
  pass.target = main_frame.pixmap;
  pass.gc = main_context.gc;
  pass.target_width = main_frame.width;
  pass.target_height = main_frame.height;
  pass.panels = &main_context.panels;
  pass.composing = true;
}

// Composes the frame and adds to `changed` the part of it that may differ from the frame before.
void compose_frame(Region changed) {
  const int depth = DefaultDepth(display, main_context.screen);
  const bool new_pixmap =
      ensure_frame_buffer(main_frame, display, main_window, window_width, window_height, depth);
  begin_pass();
  record_widgets();
  if (!main_frame.pixmap) return;
  const bool anew = new_pixmap || redraw_memory.pixmap != main_frame.pixmap ||
                    redraw_memory.background != window_background;
  redraw_memory.pixmap = main_frame.pixmap;
  redraw_memory.background = window_background;
  if (anew)
    add_to_region(changed, frame_bounds());
  else
    collect_damage(changed);
  if (!XEmptyRegion(changed)) compose(changed);
}

// Puts the changed part of the frame on the window: through a clip of that region, one copy
// of its bounding box.
void present(Region changed) {
  if (XEmptyRegion(changed)) return;
  XSetRegion(display, main_context.gc, changed);
  present_frame_area(main_frame, display, main_window, main_context.gc, box_of(changed));
  XSetClipMask(display, main_context.gc, None);
}

}  // namespace

bool window_shows_frame = false;
RedrawMemory redraw_memory;

void redraw_all() {
  Region changed = XCreateRegion();
  compose_frame(changed);
  if (!window_shows_frame) add_to_region(changed, frame_bounds());
  present(changed);
  XDestroyRegion(changed);
  window_shows_frame = main_frame.pixmap != 0;
  main_context.pass.composing = false;
  XFlush(display);
  update_backing(display, main_window, main_frame);
}
