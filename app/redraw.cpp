// SPDX-License-Identifier: MIT
// The redraw pass. Each pass records what every widget draws and compares it with what it drew
// the pass before: only where commands differ is the frame cleared and every command that
// reaches there replayed, in order and through that clip, so the frame always holds what a pass
// from a clean background would compose. The part that changed goes to the window in one copy.
#include "app/redraw.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/main_widgets.h"
#include "app/main_window.h"
#include "app/redraw_memory.h"
#include "toolkit/backing_store.h"
#include "toolkit/draw_replay.h"

namespace {

Rect frame_bounds() { return Rect{0, 0, main_frame.width, main_frame.height}; }

std::vector<XRectangle> x_rectangles(const std::vector<Rect>& rects) {
  std::vector<XRectangle> out;
  for (const Rect& r : rects)
    out.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                             static_cast<unsigned short>(r.width()),
                             static_cast<unsigned short>(r.height())});
  return out;
}

void set_clip(const RectSet& area) {
  std::vector<XRectangle> rects = x_rectangles(area.rects);
  XSetClipRectangles(display, main_context.gc, 0, 0, rects.data(), static_cast<int>(rects.size()),
                     YXBanded);
}

void record_widgets() {
  for_each_main_widget([](auto& widget, std::size_t index) {
    std::swap(redraw_memory.before[index], redraw_memory.now[index]);
    record(widget, redraw_memory.now[index]);
  });
}

// Cuts out of the rectangles from `first` on what the grounds of the widgets from
// `first_widget` on cover.
void cut_grounds(std::vector<Rect>& rects, std::size_t first, std::size_t first_widget) {
  std::vector<Rect> kept;
  for (std::size_t index = first_widget; index < main_widget_count; ++index) {
    const Rect ground = ground_of(redraw_memory.now[index]);
    if (ground.empty()) continue;
    kept.clear();
    for (std::size_t i = first; i < rects.size(); ++i) {
      Rect parts[4];
      for (int n = outside_of(rects[i], ground, parts); n-- > 0;) kept.push_back(parts[n]);
    }
    rects.resize(first);
    rects.insert(rects.end(), kept.begin(), kept.end());
  }
}

// A widget's changed areas that share rows, merged into one: the clip stays a few bands, which
// the server's span and glyph drawing walk for every span and glyph.
void merge_rows(std::vector<Rect>& rects, std::size_t first) {
  std::sort(rects.begin() + static_cast<std::ptrdiff_t>(first), rects.end(),
            [](const Rect& a, const Rect& b) { return a.top < b.top; });
  std::size_t kept = first;
  for (std::size_t i = first; i < rects.size(); ++i) {
    if (rects[i].empty()) continue;
    if (kept > first && rects[i].top < rects[kept - 1].bottom)
      rects[kept - 1] = united(rects[kept - 1], rects[i]);
    else
      rects[kept++] = rects[i];
  }
  rects.resize(kept);
}

// Where the drawings changed: the areas of the commands one of a widget's two drawings lacks,
// but not where a later widget lays its opaque ground first, which it alone shows.
std::vector<Rect> changed_areas() {
  std::vector<Rect> areas;
  for (std::size_t index = 0; index < main_widget_count; ++index) {
    const std::size_t first = areas.size();
    for_each_change(redraw_memory.before[index], redraw_memory.now[index],
                    [&](const DrawCommand& command) {
                      Rect parts[4];
                      for (int i = areas_of(command, parts); i-- > 0;)
                        areas.push_back(intersect(parts[i], frame_bounds()));
                    });
    if (areas.size() == first) continue;
    merge_rows(areas, first);
    cut_grounds(areas, first, index + 1);
  }
  return areas;
}

// Clears the damage to the background except where widgets lay their opaque ground: that fill
// is the larger part of a full pass's server time.
void clear_outside_grounds(const RectSet& damage) {
  std::vector<Rect> outside = damage.rects;
  cut_grounds(outside, 0, 0);
  std::vector<XRectangle> bare = x_rectangles(outside);
  if (bare.empty()) return;
  XSetForeground(display, main_context.gc, window_background);
  XFillRectangles(display, main_frame.pixmap, main_context.gc, bare.data(),
                  static_cast<int>(bare.size()));
}

// Repaints the damaged area: cleared, then every command that reaches it replayed through it.
void compose(const RectSet& damage) {
  DrawPass& pass = main_context.pass;
  clear_outside_grounds(damage);
  set_clip(damage);
  pass.clip = &damage;
  pass.background = window_background;
  pass.painted.clear();
  for (const DrawList& drawing : redraw_memory.now) replay(pass, drawing);
  XSetClipMask(display, main_context.gc, None);
  pass.clip = nullptr;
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

// Composes the frame; gives back the part of it that may differ from the frame before.
RectSet compose_frame() {
  const int depth = DefaultDepth(display, main_context.screen);
  const bool new_pixmap =
      ensure_frame_buffer(main_frame, display, main_window, window_width, window_height, depth);
  begin_pass();
  record_widgets();
  if (!main_frame.pixmap) return RectSet{};
  const bool anew = new_pixmap || redraw_memory.pixmap != main_frame.pixmap ||
                    redraw_memory.background != window_background;
  redraw_memory.pixmap = main_frame.pixmap;
  redraw_memory.background = window_background;
  const RectSet damage = union_of(anew ? std::vector<Rect>{frame_bounds()} : changed_areas());
  if (!damage.rects.empty()) compose(damage);
  return damage;
}

// Puts the changed part of the frame on the window: through a clip of it, one copy of its box.
void present(const RectSet& changed) {
  if (changed.rects.empty()) return;
  set_clip(changed);
  present_frame_area(main_frame, display, main_window, main_context.gc, changed.box);
  XSetClipMask(display, main_context.gc, None);
}

}  // namespace

bool window_shows_frame = false;
RedrawMemory redraw_memory;

void redraw_all() {
  const RectSet changed = compose_frame();
  present(window_shows_frame ? changed : union_of({frame_bounds()}));
  window_shows_frame = main_frame.pixmap != 0;
  main_context.pass.composing = false;
  XFlush(display);
  update_backing(display, main_window, main_frame);
}
