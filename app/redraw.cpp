// SPDX-License-Identifier: MIT
// The redraw pass. Each pass records what every widget draws and compares it with what it drew
// the pass before: only where commands differ is the frame cleared and every command that
// reaches there replayed, in order and through that clip, so the frame always holds what a pass
// from a clean background would compose. The part that changed goes to the window in one copy.
// The same pass serves every top-level window: the main window and the cgroup ranking's.
#include "app/redraw.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "app/main_widgets.h"
#include "app/main_window.h"
#include "app/ranking_window.h"
#include "app/redraw_memory.h"
#include "toolkit/backing_store.h"
#include "toolkit/draw_replay.h"

namespace {

// A window as the pass composes it.
struct ComposedWindow {
  DisplayContext& context;
  FrameBuffer& frame;
  Window window;
  int width;
  int height;
  bool& shows_frame;
  BackingStore& backing;
  RedrawMemory& memory;
};

Rect bounds_of(const FrameBuffer& frame) { return Rect{0, 0, frame.width, frame.height}; }

// Keeps each widget's drawing of the pass before and records this pass's, for the built widgets
// of `slots` in drawing order.
template <typename Slots>
void record_widgets(RedrawMemory& memory, Slots slots) {
  memory.before.resize(std::tuple_size_v<Slots>);
  memory.now.resize(std::tuple_size_v<Slots>);
  for_each_widget_in(slots, [&](auto& widget, std::size_t index) {
    swap(memory.before[index], memory.now[index]);
    record(widget, memory.now[index]);
  });
}

// Cuts out of the rectangles from `first` on what the opaque grounds of the drawings from
// `from` on cover; what a cut leaves of a rectangle takes its place and follows the others.
void cut_grounds(std::vector<Rect>& rects, std::size_t first, const std::vector<DrawList>& drawings,
                 std::size_t from) {
  for (std::size_t d = from; d < drawings.size(); ++d) {
    const Rect ground = ground_of(drawings[d]);
    if (ground.empty()) continue;
    for (std::size_t i = first, end = rects.size(); i < end; ++i) {
      Rect parts[4];
      const int n = outside_of(rects[i], ground, parts);
      rects[i] = n > 0 ? parts[0] : Rect{};
      rects.insert(rects.end(), parts + std::min(n, 1), parts + n);
    }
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
void find_changed_areas(RedrawMemory& memory, const Rect& frame) {
  std::vector<Rect>& areas = memory.areas;
  areas.clear();
  for (std::size_t index = 0; index < memory.now.size(); ++index) {
    const std::size_t first = areas.size();
    for_each_change(memory.before[index], memory.now[index], [&](const DrawCommand& command) {
      Rect parts[4];
      for (int i = areas_of(command, parts); i-- > 0;) areas.push_back(intersect(parts[i], frame));
    });
    if (areas.size() == first) continue;
    merge_rows(areas, first);
    cut_grounds(areas, first, memory.now, index + 1);
  }
}

std::vector<XRectangle> x_rectangles(const std::vector<Rect>& rects) {
  std::vector<XRectangle> out;
  out.reserve(rects.size());
  for (const Rect& r : rects)
    if (!r.empty())
      out.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                               static_cast<unsigned short>(r.width()),
                               static_cast<unsigned short>(r.height())});
  return out;
}

void set_clip(const ComposedWindow& w, std::vector<XRectangle>& clip) {
  XSetClipRectangles(display, w.context.gc, 0, 0, clip.data(), static_cast<int>(clip.size()),
                     YXBanded);
}

// Clears the damage to the background except where widgets lay their opaque ground: that fill
// is the larger part of a full pass's server time.
void clear_outside_grounds(const ComposedWindow& w, const RectSet& damage) {
  std::vector<Rect> outside = damage.rects;
  cut_grounds(outside, 0, w.memory.now, 0);
  std::vector<XRectangle> bare = x_rectangles(outside);
  if (bare.empty()) return;
  XSetForeground(display, w.context.gc, window_background);
  XFillRectangles(display, w.frame.pixmap, w.context.gc, bare.data(),
                  static_cast<int>(bare.size()));
}

// Repaints the damaged area: cleared, then every command that reaches it replayed through it.
void compose(const ComposedWindow& w, const RectSet& damage, std::vector<XRectangle>& clip) {
  DrawPass& pass = w.context.pass;
  clear_outside_grounds(w, damage);
  set_clip(w, clip);
  pass.clip = &damage;
  pass.background = window_background;
  pass.painted.clear();
  for (const DrawList& drawing : w.memory.now) replay(pass, drawing);
  XSetClipMask(display, w.context.gc, None);
  pass.clip = nullptr;
  pass.background.reset();
}

// Widgets draw into the frame while the pass composes it; the frame's size saves every rounded
// box a round trip.
void begin_pass(const ComposedWindow& w) {
  DrawPass& pass = w.context.pass;
  pass.display = display;
  pass.target = w.frame.pixmap;
  pass.gc = w.context.gc;
  pass.target_width = w.frame.width;
  pass.target_height = w.frame.height;
  pass.panels = &w.context.panels;
  pass.composing = true;
}

// Composes the frame from the drawings just recorded; gives back the part of it that may
// differ from the frame before.
RectSet compose_frame(const ComposedWindow& w, bool new_pixmap) {
  if (!w.frame.pixmap) return RectSet{};
  RedrawMemory& memory = w.memory;
  const bool anew = new_pixmap || memory.pixmap != w.frame.pixmap ||
                    memory.background != window_background;
  memory.pixmap = w.frame.pixmap;
  memory.background = window_background;
  if (anew)
    memory.areas.assign(1, bounds_of(w.frame));
  else
    find_changed_areas(memory, bounds_of(w.frame));
  const RectSet damage = union_of(memory.areas);
  std::vector<XRectangle> clip = x_rectangles(damage.rects);
  if (!clip.empty()) compose(w, damage, clip);
  if (!w.shows_frame) return union_of({bounds_of(w.frame)});
  // The changed part goes to the window through a clip of it, one copy of its box.
  if (!clip.empty()) set_clip(w, clip);
  return damage;
}

template <typename Slots>
void redraw_window(const ComposedWindow& w, Slots slots) {
  const int depth = DefaultDepth(display, w.context.screen);
  const bool new_pixmap = ensure_frame_buffer(w.frame, display, w.window, w.width, w.height, depth);
  begin_pass(w);
  record_widgets(w.memory, slots);
  const RectSet shown = compose_frame(w, new_pixmap);
  if (!shown.rects.empty()) {
    present_frame_area(w.frame, display, w.window, w.context.gc, shown.box);
    XSetClipMask(display, w.context.gc, None);
  }
  w.shows_frame = w.frame.pixmap != 0;
  w.context.pass.composing = false;
  XFlush(display);
  update_backing(w.backing, display, w.window, w.frame);
}

}  // namespace

bool window_shows_frame = false;
RedrawMemory redraw_memory;

void redraw_all() {
  redraw_window(ComposedWindow{main_context, main_frame, main_window, window_width, window_height,
                               window_shows_frame, backing_store, redraw_memory},
                main_widget_slots());
}

void redraw_ranking() {
  RankingWindow& r = ranking_window;
  if (r.window)
    redraw_window(ComposedWindow{r.context, r.frame, r.window, r.width, r.height, r.shows_frame,
                                 r.backing, r.memory},
                  ranking_widget_slots());
}
