// SPDX-License-Identifier: MIT
// The redraw pass. Each pass composes the window off-screen and puts it on the window with one
// copy (of the part that changed, when the window shows the frame before). The frame keeps what
// the pass before composed: only the area that widgets whose state changed may have painted
// (before or now) is cleared and repainted, every widget in order and through a clip, so the
// frame always holds what a pass from a clean background would compose. The same pass serves
// every top-level window: each is a type that tells the pass its context, frame, widgets and
// the memory of them (MainWindowPass, RankingWindowPass).
#include "app/redraw.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <initializer_list>

#include "app/main_widgets.h"
#include "app/main_window.h"
#include "app/ranking_window.h"
#include "app/redraw_memory.h"
#include "toolkit/backing_store.h"
#include "toolkit/colors.h"
#include "toolkit/settings.h"

namespace {

// What the pass composes for the main window.
struct MainWindowPass {
  static DisplayContext& context() { return main_context; }
  static FrameBuffer& frame() { return main_frame; }
  static Window window() { return main_window; }
  static unsigned long background() { return window_background; }
  static int width() { return window_width; }
  static int height() { return window_height; }
  static bool& shows_frame() { return window_shows_frame; }
  static BackingStore& backing() { return backing_store; }
  static RedrawMemory& memory() { return redraw_memory; }
  static auto slots() { return main_widget_slots(); }
};

// What the pass composes for the cgroup ranking's window.
struct RankingWindowPass {
  static DisplayContext& context() { return ranking_window.context; }
  static FrameBuffer& frame() { return ranking_window.frame; }
  static Window window() { return ranking_window.window; }
  static unsigned long background() { return window_background; }
  static int width() { return ranking_window.width; }
  static int height() { return ranking_window.height; }
  static bool& shows_frame() { return ranking_window.shows_frame; }
  static BackingStore& backing() { return ranking_window.backing; }
  static RankingRedrawMemory& memory() { return ranking_window.memory; }
  static auto slots() { return ranking_widget_slots(); }
};

template <typename W>
constexpr std::size_t widget_count = std::tuple_size_v<decltype(W::slots())>;

static_assert(std::extent_v<decltype(RedrawMemory::records)> == widget_count<MainWindowPass>);
static_assert(std::extent_v<decltype(RankingRedrawMemory::records)> ==
              widget_count<RankingWindowPass>);

// Calls visit(widget, index) for every built widget of the window, in drawing order.
template <typename W, typename Visit>
void for_each_widget(Visit&& visit) {
  for_each_widget_in(W::slots(), visit);
}

constexpr unsigned long gc_state_mask =
    GCForeground | GCLineWidth | GCLineStyle | GCCapStyle | GCJoinStyle | GCFont;

// Xlib keeps a GC's values on the client side: neither call waits for the server.
template <typename W>
GcState read_gc() {
  XGCValues v;
  XGetGCValues(display, W::context().gc, gc_state_mask, &v);
  return GcState{v.foreground, v.line_width, v.line_style, v.cap_style, v.join_style, v.font};
}

template <typename W>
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
  XChangeGC(display, W::context().gc, gc_state_mask & ~(real_font ? 0ul : GCFont), &v);
}

template <typename W>
Rect frame_bounds() {
  return Rect{0, 0, W::frame().width, W::frame().height};
}

template <typename W>
void add_to_region(Region region, const Rect& area) {
  const Rect c = intersect(area, frame_bounds<W>());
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
template <typename W>
struct Covers {
  Rect of[widget_count<W>];
};

template <typename W>
Covers<W> current_covers() {
  Covers<W> covers;
  for_each_widget<W>(
      [&](auto& widget, std::size_t index) { covers.of[index] = opaque_cover(widget); });
  return covers;
}

// Adds what a changed widget may have drawn or draws now to `damage`, but not where a widget
// later in the order covers it opaquely: those pixels are the later widget's alone.
template <typename W>
void add_damage(Region damage, std::size_t index, const Covers<W>& covers,
                std::initializer_list<RectList> areas) {
  Region mine = XCreateRegion();
  for (const RectList& area : areas)
    for (int i = 0; i < area.count; ++i) add_to_region<W>(mine, area.parts[i]);
  for (std::size_t later = index + 1; later < widget_count<W>; ++later) {
    if (covers.of[later].empty()) continue;
    Region cover = XCreateRegion();
    add_to_region<W>(cover, covers.of[later]);
    XSubtractRegion(mine, cover, mine);
    XDestroyRegion(cover);
  }
  XUnionRegion(damage, mine, damage);
  XDestroyRegion(mine);
}

template <typename W>
void collect_damage(Region damage) {
  const Rect frame = frame_bounds<W>();
  const Covers<W> covers = current_covers<W>();
  for_each_widget<W>([&](auto& widget, std::size_t index) {
    WidgetRecord& record = W::memory().records[index];
    const SignatureChange change = record_signature(widget, record.signature);
    if (!change.changed) return;
    const WidgetExtents extents = paint_extents(widget, frame);
    const Rect& extent = extents.all;
    const RectList tail = tail_extent(widget, extent);
    if (change.tail_only && extent == record.extent) {
      add_damage<W>(damage, index, covers, {record.tail, tail});
    } else {
      // Past its body mark a change leaves the widget's box as drawn: only its bodies count.
      RectList before;
      RectList now;
      add(before, change.body_only ? record.body : record.extent);
      add(now, change.body_only ? extents.body : extent);
      add_damage<W>(damage, index, covers, {before, record.tail, now, tail});
      record.extent = extent;
    }
    record.body = extents.body;
    record.tail = tail;
  });
}

// The frame key stays: it was just brought up to date for the frame about to be composed.
template <typename W>
void forget_widgets() {
  for (WidgetRecord& record : W::memory().records) record = WidgetRecord{};
}

template <typename W>
bool frame_key_changed(bool new_pixmap) {
  FrameKey now{W::frame().pixmap, W::background(), rounded_enabled()};
  bool changed = new_pixmap || now.pixmap != W::memory().composed_under.pixmap ||
                 now.background != W::memory().composed_under.background ||
                 now.rounded != W::memory().composed_under.rounded;
  W::memory().composed_under = now;
  return changed;
}

// Draws one widget of a pass over a frame cleared to the background, and notes where it drew.
template <typename W, typename Widget>
void draw_over_clear_frame(Widget& widget, const Rect& extent) {
  ClearBackdrop& b = W::context().pass.backdrop;
  b.active = face_comes_first(widget);
  b.pixel = W::background();
  b.box = widget_rect(widget);
  draw(widget);
  b.active = false;
  if (!extent.empty()) b.painted.push_back(extent);
}

template <typename W, typename Widget>
void draw_and_note_gc(Widget& widget, WidgetRecord& record) {
  record.gc_before = read_gc<W>();
  const unsigned long refusals = colour_refusals();
  draw_over_clear_frame<W>(widget, reach_of(record));
  // A colour refused now may be given later, as a pass from scratch would ask again.
  if (colour_refusals() != refusals) record.signature.clear();
  record.gc_after = read_gc<W>();
  record.drawn = true;
}

// Clears `area` except where widgets will paint opaquely anyway: the fill is the larger part of
// a full pass's server time. `area` is left as it was.
template <typename W>
void clear_outside_covers(Region area) {
  Region bare = XCreateRegion();
  XUnionRegion(area, bare, bare);
  Region covers = XCreateRegion();
  for_each_widget<W>(
      [&](auto& widget, std::size_t) { add_to_region<W>(covers, opaque_cover(widget)); });
  XSubtractRegion(bare, covers, bare);
  XSetRegion(display, W::context().gc, bare);
  clear_frame(W::frame(), display, W::context().gc, W::background());
  XSetClipMask(display, W::context().gc, None);
  XDestroyRegion(covers);
  XDestroyRegion(bare);
}

template <typename W>
void compose_everything() {
  Region whole = XCreateRegion();
  add_to_region<W>(whole, frame_bounds<W>());
  clear_outside_covers<W>(whole);
  XDestroyRegion(whole);
  W::context().pass.backdrop.painted.clear();
  for_each_widget<W>([](auto& widget, std::size_t index) {
    draw_and_note_gc<W>(widget, W::memory().records[index]);
  });
}

// Clears and repaints only the damaged area: through the clip nothing else changes, and
// inside it every widget that reaches it paints in order over a clean background again.
// Returns where widgets were handed another GC state than the pass before handed them: their
// pixels outside the damage may differ too (a frame drawn with the line width the widget
// before left), so that is damage for another round.
template <typename W>
Region compose_damaged(Region damage) {
  DrawPass& pass = W::context().pass;
  pass.readback_limit = box_of(damage);
  pass.clip = damage;
  clear_outside_covers<W>(damage);
  XSetRegion(display, W::context().gc, damage);
  GcState chain = read_gc<W>();
  pass.backdrop.painted.clear();
  Region handed_another = XCreateRegion();
  // A skipped widget would leave what it left last time, given what it was handed last time.
  for_each_widget<W>([&](auto& widget, std::size_t index) {
    WidgetRecord& record = W::memory().records[index];
    const bool same_hand = record.drawn && record.gc_before == chain;
    if (same_hand && !touches(damage, reach_of(record))) {
      chain = record.gc_after;
      return;
    }
    if (!same_hand) add_to_region<W>(handed_another, reach_of(record));
    write_gc<W>(chain);
    draw_and_note_gc<W>(widget, record);
    chain = record.gc_after;
  });
  write_gc<W>(chain);
  XSetClipMask(display, W::context().gc, None);
  pass.readback_limit.reset();
  pass.clip = nullptr;
  XSubtractRegion(handed_another, damage, handed_another);
  return handed_another;
}

// Widgets draw into the frame while the pass composes it; the frame's size saves every rounded
// box a round trip.
template <typename W>
void begin_pass() {
  DrawPass& pass = W::context().pass;
  pass.display = display;
  pass.target = W::frame().pixmap;
  pass.gc = W::context().gc;
  pass.target_width = W::frame().width;
  pass.target_height = W::frame().height;
  pass.panels = &W::context().panels;
  pass.composing = true;
}

// Composes the frame into `changed`: the part of it that may differ from the frame before.
template <typename W>
void compose_frame(Region changed) {
  int depth = DefaultDepth(display, W::context().screen);
  bool new_pixmap =
      ensure_frame_buffer(W::frame(), display, W::window(), W::width(), W::height(), depth);
  begin_pass<W>();
  if (frame_key_changed<W>(new_pixmap) || !W::frame().pixmap) {
    forget_widgets<W>();
    Region unused = XCreateRegion();
    collect_damage<W>(unused);
    XDestroyRegion(unused);
    compose_everything<W>();
    add_to_region<W>(changed, frame_bounds<W>());
    return;
  }
  Region damage = XCreateRegion();
  collect_damage<W>(damage);
  while (!XEmptyRegion(damage)) {
    XUnionRegion(changed, damage, changed);
    Region more = compose_damaged<W>(damage);
    XDestroyRegion(damage);
    damage = more;
  }
  XDestroyRegion(damage);
}

// Puts the changed part of the frame on the window: through a clip of that region, one copy
// of its bounding box.
template <typename W>
void present(Region changed) {
  if (XEmptyRegion(changed)) return;
  XSetRegion(display, W::context().gc, changed);
  present_frame_area(W::frame(), display, W::window(), W::context().gc, box_of(changed));
  XSetClipMask(display, W::context().gc, None);
}

template <typename W>
void redraw_window() {
  Region changed = XCreateRegion();
  compose_frame<W>(changed);
  if (!W::shows_frame()) add_to_region<W>(changed, frame_bounds<W>());
  present<W>(changed);
  XDestroyRegion(changed);
  W::shows_frame() = W::frame().pixmap != 0;
  W::context().pass.composing = false;
  XFlush(display);
  update_backing(W::backing(), display, W::window(), W::frame());
}

}  // namespace

bool window_shows_frame = false;
RedrawMemory redraw_memory;

void redraw_all() { redraw_window<MainWindowPass>(); }

void redraw_ranking() {
  if (ranking_window.window) redraw_window<RankingWindowPass>();
}
