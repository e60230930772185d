// SPDX-License-Identifier: MIT
// The redraw pass. Each pass composes the window off-screen and puts it on the window with one
// copy (of the part that changed, when the window shows the frame before). The frame keeps what
// the pass before composed: only the area that widgets whose state changed may have painted
// (before or now) is cleared and repainted, every widget in order and through a clip, so the
// frame always holds what a pass from a clean background would compose.
#include "app/redraw.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <initializer_list>

#include "app/main_widgets.h"
#include "app/main_window.h"
#include "app/redraw_memory.h"
#include "toolkit/backing_store.h"
#include "toolkit/colors.h"
#include "toolkit/settings.h"

namespace {

constexpr unsigned long gc_state_mask =
    GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle | GCFont;

// Xlib keeps a GC's values on the client side: neither call waits for the server.
GcState read_gc() {
  XGCValues v;
  XGetGCValues(display, main_context.gc, gc_state_mask, &v);
  return GcState{v.foreground, v.line_width, v.line_style, v.cap_style, v.join_style, v.font};
}

void write_gc(const GcState& s) {
  XGCValues v;
  v.foreground = s.foreground;
  v.line_width = s.line_width;
  v.line_style = s.line_style;
  v.cap_style = s.cap_style;
  v.join_style = s.join_style;
  v.font = s.font;
  // A GC that never had a font reports an id that names none; it cannot be set back.
  const bool real_font = s.font != 0 && s.font != ~Font{0};
  XChangeGC(display, main_context.gc, gc_state_mask & ~(real_font ? 0ul : GCFont), &v);
}

Rect frame_bounds() { return Rect{0, 0, main_frame.width, main_frame.height}; }

void add_to_region(Region region, const Rect& area) {
  const Rect c = intersect(area, frame_bounds());
  if (c.empty()) return;
  XRectangle r{static_cast<short>(c.left), static_cast<short>(c.top),
               static_cast<unsigned short>(c.width()), static_cast<unsigned short>(c.height())};
  XUnionRectWithRegion(&r, region, region);
}

bool touches(Region region, const Rect& a) {
  if (a.empty()) return false;
  return XRectInRegion(region, a.left, a.top, static_cast<unsigned>(a.width()),
                       static_cast<unsigned>(a.height())) != RectangleOut;
}

Rect box_of(Region region) {
  XRectangle box;
  XClipBox(region, &box);
  return rect_at(box.x, box.y, box.width, box.height);
}

// Records every widget's state; the area each changed widget covered before or covers now
// goes into `damage`.
// Where each widget paints opaquely before anything else it draws, in drawing order.
struct Covers {
  Rect of[main_widget_count];
};

Covers current_covers() {
  Covers covers;
  for_each_main_widget(
      [&](auto& widget, std::size_t index) { covers.of[index] = opaque_cover(widget); });
  return covers;
}

// Adds what a changed widget may have drawn or draws now to `damage`, but not where a widget
// later in the order covers it opaquely: those pixels are the later widget's alone.
void add_damage(Region damage, std::size_t index, const Covers& covers,
                std::initializer_list<RectList> areas) {
  Region mine = XCreateRegion();
  for (const RectList& area : areas)
    for (int i = 0; i < area.count; ++i) add_to_region(mine, area.parts[i]);
  for (std::size_t later = index + 1; later < main_widget_count; ++later) {
    if (covers.of[later].empty()) continue;
    Region cover = XCreateRegion();
    add_to_region(cover, covers.of[later]);
    XSubtractRegion(mine, cover, mine);
    XDestroyRegion(cover);
  }
  XUnionRegion(damage, mine, damage);
  XDestroyRegion(mine);
}

void collect_damage(Region damage) {
  const Rect frame = frame_bounds();
  const Covers covers = current_covers();
  for_each_main_widget([&](auto& widget, std::size_t index) {
    WidgetRecord& record = redraw_memory.records[index];
    const SignatureChange change = record_signature(widget, record.signature);
    if (!change.changed) return;
    const WidgetExtents extents = paint_extents(widget, frame);
    const Rect& extent = extents.all;
    const RectList tail = tail_extent(widget, extent);
    if (change.tail_only && extent == record.extent) {
      add_damage(damage, index, covers, {record.tail, tail});
    } else {
      // Past its body mark a change leaves the widget's box as drawn: only its bodies count.
      RectList before;
      RectList now;
      add(before, change.body_only ? record.body : record.extent);
      add(now, change.body_only ? extents.body : extent);
      add_damage(damage, index, covers, {before, record.tail, now, tail});
      record.extent = extent;
    }
    record.body = extents.body;
    record.tail = tail;
  });
}

// The frame key stays: it was just brought up to date for the frame about to be composed.
void forget_widgets() {
  for (WidgetRecord& record : redraw_memory.records) record = WidgetRecord{};
}

bool frame_key_changed(bool new_pixmap) {
  FrameKey now{main_frame.pixmap, window_background, rounded_enabled()};
  bool changed = new_pixmap || now.pixmap != redraw_memory.composed_under.pixmap ||
                 now.background != redraw_memory.composed_under.background ||
                 now.rounded != redraw_memory.composed_under.rounded;
  redraw_memory.composed_under = now;
  return changed;
}

// Draws one widget of a pass over a frame cleared to the background, and notes where it drew.
template <typename Widget>
void draw_over_clear_frame(Widget& widget, const Rect& extent) {
  ClearBackdrop& b = main_context.pass.backdrop;
  b.active = face_comes_first(widget);
  b.pixel = window_background;
  b.box = widget_rect(widget);
  draw(widget);
  b.active = false;
  if (!extent.empty()) b.painted.push_back(extent);
}

template <typename Widget>
void draw_and_note_gc(Widget& widget, WidgetRecord& record) {
  record.gc_before = read_gc();
  const unsigned long refusals = colour_refusals();
  draw_over_clear_frame(widget, reach_of(record));
  // A colour refused now may be given later, as a pass from scratch would ask again.
  if (colour_refusals() != refusals) record.signature.clear();
  record.gc_after = read_gc();
  record.drawn = true;
}

// Clears `area` except where widgets will paint opaquely anyway: the fill is the larger part of
// a full pass's server time. `area` is left as it was.
void clear_outside_covers(Region area) {
  Region bare = XCreateRegion();
  XUnionRegion(area, bare, bare);
  Region covers = XCreateRegion();
  for_each_main_widget(
      [&](auto& widget, std::size_t) { add_to_region(covers, opaque_cover(widget)); });
  XSubtractRegion(bare, covers, bare);
  XSetRegion(display, main_context.gc, bare);
  clear_frame(main_frame, display, main_context.gc, window_background);
  XSetClipMask(display, main_context.gc, None);
  XDestroyRegion(covers);
  XDestroyRegion(bare);
}

void compose_everything() {
  Region whole = XCreateRegion();
  add_to_region(whole, frame_bounds());
  clear_outside_covers(whole);
  XDestroyRegion(whole);
  main_context.pass.backdrop.painted.clear();
  for_each_main_widget([](auto& widget, std::size_t index) {
    draw_and_note_gc(widget, redraw_memory.records[index]);
  });
}

// Clears and repaints only the damaged area: through the clip nothing else changes, and
// inside it every widget that reaches it paints in order over a clean background again.
// Returns where widgets were handed another GC state than the pass before handed them: their
// pixels outside the damage may differ too (a frame drawn with the line width the widget
// before left), so that is damage for another round.
Region compose_damaged(Region damage) {
  DrawPass& pass = main_context.pass;
  pass.readback_limit = box_of(damage);
  pass.clip = damage;
  clear_outside_covers(damage);
  XSetRegion(display, main_context.gc, damage);
  GcState chain = read_gc();
  pass.backdrop.painted.clear();
  Region handed_another = XCreateRegion();
  // A skipped widget would leave what it left last time, given what it was handed last time.
  for_each_main_widget([&](auto& widget, std::size_t index) {
    WidgetRecord& record = redraw_memory.records[index];
    const bool same_hand = record.drawn && record.gc_before == chain;
    if (same_hand && !touches(damage, reach_of(record))) {
      chain = record.gc_after;
      return;
    }
    if (!same_hand) add_to_region(handed_another, reach_of(record));
    write_gc(chain);
    draw_and_note_gc(widget, record);
    chain = record.gc_after;
  });
  write_gc(chain);
  XSetClipMask(display, main_context.gc, None);
  pass.readback_limit.reset();
  pass.clip = nullptr;
  XSubtractRegion(handed_another, damage, handed_another);
  return handed_another;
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

// Composes the frame into `changed`: the part of it that may differ from the frame before.
void compose_frame(Region changed) {
  int depth = DefaultDepth(display, main_context.screen);
  bool new_pixmap =
      ensure_frame_buffer(main_frame, display, main_window, window_width, window_height, depth);
  begin_pass();
  if (frame_key_changed(new_pixmap) || !main_frame.pixmap) {
    forget_widgets();
    Region unused = XCreateRegion();
    collect_damage(unused);
    XDestroyRegion(unused);
    compose_everything();
    add_to_region(changed, frame_bounds());
    return;
  }
  Region damage = XCreateRegion();
  collect_damage(damage);
  while (!XEmptyRegion(damage)) {
    XUnionRegion(changed, damage, changed);
    Region more = compose_damaged(damage);
    XDestroyRegion(damage);
    damage = more;
  }
  XDestroyRegion(damage);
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
