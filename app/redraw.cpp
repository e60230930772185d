// The redraw pass. Each pass composes the window off-screen and puts it on the window with one
// copy (of the part that changed, when the window shows the frame before). The frame keeps what
// the pass before composed: only the area that widgets whose state changed may have painted
// (before or now) is cleared and repainted, every widget in order and through a clip, so the
// frame always holds what a pass from a clean background would compose.
#include "app/redraw.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <string>

#include "app/main_window.h"
#include "app/redraw_memory.h"
#include "toolkit/backing_store.h"
#include "toolkit/settings.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"
#include "toolkit/widgets/widget_signature.h"

namespace {

bool is_empty(const FrameArea& a) { return a.right <= a.left || a.bottom <= a.top; }

bool same_area(const FrameArea& a, const FrameArea& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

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

// Calls visit(widget, index) for every built widget, in drawing order: later widgets paint
// over earlier ones where they overlap.
template <typename Visit>
void for_each_widget(Visit visit) {
  int index = 0;
  auto one = [&](auto* widget) {
    if (widget) visit(*widget, index);
    ++index;
  };
  one(title_label);
  one(status_label);
  one(full_label);
  one(graph);
  one(sample_list);
  one(top_label);
  one(top_entry);
  one(refresh_button);
  one(stop_button);
  one(example_button);
  one(selftest_button);
  for (CheckButton* check : resource_checks) one(check);
  one(summary_label);
}

// How far a box's drawing can reach past its rectangle. A rounded box's shadow is its outline
// moved down by the offset and faded out over half the blur; a flat box has at most a wide
// outline. Two pixels more for the anti-aliased edge, and two to spare.
struct Reach {
  int side;
  int up;
  int down;
};

Reach box_reach() {
  if (!rounded_enabled()) return Reach{4, 4, 4};
  const ToolkitMetrics& m = toolkit_metrics;
  const int fade = (std::max(m.shadow_blur, 1) + 1) / 2;
  return Reach{fade + 4, std::max(fade - m.shadow_offset, 0) + 4,
               std::max(fade + m.shadow_offset, 0) + 4};
}

// Labels and widgets with text that can run past their right edge reach the frame's edge.
FrameArea extent_of(const WidgetBase& w, bool text_may_overrun) {
  if (!w.visible) return FrameArea{};
  const Reach reach = box_reach();
  return FrameArea{w.x1 - reach.side, w.y1 - reach.up,
                   text_may_overrun ? main_frame.width : w.x2 + reach.side, w.y2 + reach.down};
}

FrameArea extent_of(const Button& b) { return extent_of(b, false); }
FrameArea extent_of(const CheckButton& c) { return extent_of(c, true); }
FrameArea extent_of(const Entry& e) { return extent_of(e, true); }

// A list fills and outlines its own rectangle; only its header boxes' shadows reach out, and
// those sit at its top. Below, only the outline's width can pass its edge.
FrameArea extent_of(const ListView& l) {
  FrameArea a = extent_of(l, true);
  if (!is_empty(a)) a.bottom = l.y2 + std::max(widget_style(l).border_width, 1);
  return a;
}

// The read-out box of the graph can also reach past its left edge.
FrameArea extent_of(const GraphWidget& g) {
  FrameArea a = extent_of(g, true);
  if (!is_empty(a)) a.left = 0;
  return a;
}

// Lines that do not fit start above the label's top; a drawn line's box ends by its bottom.
// Above and below, only glyphs taller than the font's ascent or descent leave the line box.
FrameArea extent_of(const Label& label) {
  if (!label.visible) return FrameArea{};
  const Style style = widget_style(label);
  const int line_height = label_line_height(style);
  const int count = static_cast<int>(layout_lines(label, style).size());
  const int top = std::min(label.y1, label_block_top(label, count, line_height));
  const XFontStruct* font = style.font;
  const int up = font ? std::max(font->max_bounds.ascent - font->ascent, 0) : 0;
  const int down = font ? std::max(font->ascent + font->max_bounds.descent - line_height, 0) : 0;
  const int side = 4;  // glyphs overhanging their line box; a label draws no box
  return FrameArea{label.x1 - side, top - up, main_frame.width, label.y2 + down};
}

void add_to_region(Region region, const FrameArea& a) {
  FrameArea c{std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, main_frame.width),
              std::min(a.bottom, main_frame.height)};
  if (is_empty(c)) return;
  XRectangle r{static_cast<short>(c.left), static_cast<short>(c.top),
               static_cast<unsigned short>(c.right - c.left),
               static_cast<unsigned short>(c.bottom - c.top)};
  XUnionRectWithRegion(&r, region, region);
}

bool touches(Region region, const FrameArea& a) {
  if (is_empty(a)) return false;
  return XRectInRegion(region, a.left, a.top, static_cast<unsigned>(a.right - a.left),
                       static_cast<unsigned>(a.bottom - a.top)) != RectangleOut;
}

// A report list whose rows alone changed repaints nothing above its first row: the header
// stays as it is, and the list's draw leaves it out of a pass that cannot reach it.
template <typename Widget>
bool rows_alone_changed(const Widget&, const FrameArea&, const FrameArea&) {
  return false;
}

bool rows_alone_changed(const ListView& list, const FrameArea& before, const FrameArea& now) {
  const bool frame_changed =
      record_signature_without_rows(list, redraw_memory.list_frame_signature);
  return !frame_changed && list.view_mode == 3 && same_area(before, now);
}

FrameArea below_header(const ListView& list, FrameArea extent) {
  extent.top = std::max(extent.top, report_rows_top(list, widget_style(list)));
  return extent;
}
template <typename Widget>
FrameArea below_header(const Widget&, const FrameArea& extent) {
  return extent;
}

// Records every widget's state; the area each changed widget covered before or covers now
// goes into `damage`.
void collect_damage(Region damage) {
  for_each_widget([&](auto& widget, int index) {
    WidgetRecord& record = redraw_memory.records[index];
    if (!record_signature(widget, record.signature)) return;
    const FrameArea extent = extent_of(widget);
    if (rows_alone_changed(widget, record.extent, extent)) {
      add_to_region(damage, below_header(widget, extent));
      return;
    }
    add_to_region(damage, record.extent);
    if (!same_area(extent, record.extent)) add_to_region(damage, extent);
    record.extent = extent;
  });
}

// The frame key stays: it was just brought up to date for the frame about to be composed.
void forget_widgets() {
  for (WidgetRecord& record : redraw_memory.records) record = WidgetRecord{};
  redraw_memory.list_frame_signature.clear();
}

bool frame_key_changed(bool new_pixmap) {
  FrameKey now{main_frame.pixmap, window_background, rounded_enabled()};
  bool changed = new_pixmap || now.pixmap != redraw_memory.composed_under.pixmap ||
                 now.background != redraw_memory.composed_under.background ||
                 now.rounded != redraw_memory.composed_under.rounded;
  redraw_memory.composed_under = now;
  return changed;
}

// Buttons, entries and graphs begin with their rounded face; the others may draw first.
bool face_comes_first(const Button&) { return true; }
bool face_comes_first(const Entry&) { return true; }
bool face_comes_first(const GraphWidget&) { return true; }
bool face_comes_first(const WidgetBase&) { return false; }

// Draws one widget of a pass over a frame cleared to the background, and notes where it drew.
template <typename Widget>
void draw_over_clear_frame(Widget& widget, const FrameArea& extent) {
  ClearBackdrop& b = clear_backdrop;
  b.active = face_comes_first(widget);
  b.pixel = window_background;
  b.box_x1 = widget.x1;
  b.box_y1 = widget.y1;
  b.box_x2 = widget.x2;
  b.box_y2 = widget.y2;
  draw(widget);
  b.active = false;
  if (!is_empty(extent))
    b.painted.push_back(ReadbackLimit{false, extent.left, extent.top, extent.right, extent.bottom});
}

template <typename Widget>
void draw_and_note_gc(Widget& widget, WidgetRecord& record) {
  record.gc_before = read_gc();
  draw_over_clear_frame(widget, record.extent);
  record.gc_after = read_gc();
  record.drawn = true;
}

// What a flat widget paints over opaquely before anything else it draws: the area a full pass
// need not clear first. Rounded widgets blend with what lies beneath, so they cover nothing.
FrameArea flat_fill_area(const WidgetBase& w) {
  if (rounded_enabled() || !w.visible || w.x2 <= w.x1 || w.y2 <= w.y1) return FrameArea{};
  return FrameArea{w.x1, w.y1, w.x2, w.y2};
}
FrameArea opaque_cover(const GraphWidget& g) { return flat_fill_area(g); }
FrameArea opaque_cover(const ListView& l) { return flat_fill_area(l); }
template <typename Widget>
FrameArea opaque_cover(const Widget&) {
  return FrameArea{};
}

// Clears the frame except where widgets will paint opaquely anyway: the fill is the larger part
// of a full pass's server time.
void clear_frame_around_covers() {
  Region bare = XCreateRegion();
  add_to_region(bare, FrameArea{0, 0, main_frame.width, main_frame.height});
  Region covers = XCreateRegion();
  for_each_widget([&](auto& widget, int) { add_to_region(covers, opaque_cover(widget)); });
  XSubtractRegion(bare, covers, bare);
  XSetRegion(display, main_context.gc, bare);
  clear_frame(main_frame, display, main_context.gc, window_background);
  XSetClipMask(display, main_context.gc, None);
  XDestroyRegion(covers);
  XDestroyRegion(bare);
}

void compose_everything() {
  clear_frame_around_covers();
  clear_backdrop.painted.clear();
  for_each_widget(
      [](auto& widget, int index) { draw_and_note_gc(widget, redraw_memory.records[index]); });
}

// Clears and repaints only the damaged area: through the clip nothing else changes, and
// inside it every widget that reaches it paints in order over a clean background again.
void compose_damaged(Region damage) {
  XRectangle box;
  XClipBox(damage, &box);
  readback_limit = ReadbackLimit{true, box.x, box.y, box.x + box.width, box.y + box.height};
  pass_clip_region = damage;
  XSetRegion(display, main_context.gc, damage);
  clear_frame(main_frame, display, main_context.gc, window_background);
  GcState chain = read_gc();
  clear_backdrop.painted.clear();
  // A skipped widget would leave what it left last time, given what it was handed last time;
  // one handed something else is drawn too (through the clip it changes no pixel outside).
  for_each_widget([&](auto& widget, int index) {
    WidgetRecord& record = redraw_memory.records[index];
    if (record.drawn && !touches(damage, record.extent) && record.gc_before == chain) {
      chain = record.gc_after;
      return;
    }
    write_gc(chain);
    draw_and_note_gc(widget, record);
    chain = record.gc_after;
  });
  write_gc(chain);
  XSetClipMask(display, main_context.gc, None);
  readback_limit = ReadbackLimit{};
  pass_clip_region = nullptr;
}

// Composes the frame; returns the part of it that may differ from the frame before.
FrameArea compose_frame() {
  int depth = DefaultDepth(display, main_context.screen);
  bool new_pixmap =
      ensure_frame_buffer(main_frame, display, main_window, window_width, window_height, depth);
  if (new_pixmap) retarget_widgets(main_frame.pixmap);
  const FrameArea whole{0, 0, main_frame.width, main_frame.height};
  if (frame_key_changed(new_pixmap) || !main_frame.pixmap) {
    forget_widgets();
    Region unused = XCreateRegion();
    collect_damage(unused);
    XDestroyRegion(unused);
    compose_everything();
    return whole;
  }
  Region damage = XCreateRegion();
  collect_damage(damage);
  FrameArea changed;
  if (!XEmptyRegion(damage)) {
    XRectangle box;
    XClipBox(damage, &box);
    changed = FrameArea{box.x, box.y, box.x + box.width, box.y + box.height};
    compose_damaged(damage);
  }
  XDestroyRegion(damage);
  return window_shows_frame ? changed : whole;
}

}  // namespace

bool window_shows_frame = false;
RedrawMemory redraw_memory;

void redraw_all() {
  main_context.composing = true;
  const FrameArea changed = compose_frame();
  present_frame_area(main_frame, display, main_window, main_context.gc, changed.left,
                     changed.top, changed.right - changed.left, changed.bottom - changed.top);
  window_shows_frame = main_frame.pixmap != 0;
  main_context.composing = false;
  XFlush(display);
  update_backing(display, main_window, main_frame);
}
