// SPDX-License-Identifier: MIT
// The redraw pass. Each pass records what every widget draws and compares it with what it drew
// the pass before: only where commands differ is the frame cleared and every command that
// reaches there replayed, in order and through that clip, so the frame always holds what a pass
// from a clean background would compose. The part that changed goes to the window in one copy.
// The same pass serves every top-level window: each is a type that tells the pass its context,
// frame, widgets and the memory of them (MainWindowPass, RankingWindowPass).
#include "app/redraw.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/main_widgets.h"
#include "app/main_window.h"
#include "app/ranking_window.h"
#include "app/redraw_memory.h"
#include "toolkit/backing_store.h"
#include "toolkit/draw_replay.h"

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

static_assert(std::extent_v<decltype(RedrawMemory::now)> == widget_count<MainWindowPass>);
static_assert(std::extent_v<decltype(RankingRedrawMemory::now)> ==
              widget_count<RankingWindowPass>);

// Calls visit(widget, index) for every built widget of the window, in drawing order.
template <typename W, typename Visit>
void for_each_widget(Visit&& visit) {
  for_each_widget_in(W::slots(), visit);
}

template <typename W>
Rect frame_bounds() {
  return Rect{0, 0, W::frame().width, W::frame().height};
}

std::vector<XRectangle> x_rectangles(const std::vector<Rect>& rects) {
  std::vector<XRectangle> out;
  for (const Rect& r : rects)
    out.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                             static_cast<unsigned short>(r.width()),
                             static_cast<unsigned short>(r.height())});
  return out;
}

template <typename W>
void set_clip(const RectSet& area) {
  std::vector<XRectangle> rects = x_rectangles(area.rects);
  XSetClipRectangles(display, W::context().gc, 0, 0, rects.data(), static_cast<int>(rects.size()),
                     YXBanded);
}

template <typename W>
void record_widgets() {
  for_each_widget<W>([](auto& widget, std::size_t index) {
    swap(W::memory().before[index], W::memory().now[index]);
    record(widget, W::memory().now[index]);
  });
}

// Cuts out of the rectangles from `first` on what the grounds of the widgets from
// `first_widget` on cover.
template <typename W>
void cut_grounds(std::vector<Rect>& rects, std::size_t first, std::size_t first_widget) {
  std::vector<Rect> kept;
  for (std::size_t index = first_widget; index < widget_count<W>; ++index) {
    const Rect ground = ground_of(W::memory().now[index]);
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
template <typename W>
std::vector<Rect> changed_areas() {
  std::vector<Rect> areas;
  for (std::size_t index = 0; index < widget_count<W>; ++index) {
    const std::size_t first = areas.size();
    for_each_change(W::memory().before[index], W::memory().now[index],
                    [&](const DrawCommand& command) {
                      Rect parts[4];
                      for (int i = areas_of(command, parts); i-- > 0;)
                        areas.push_back(intersect(parts[i], frame_bounds<W>()));
                    });
    if (areas.size() == first) continue;
    merge_rows(areas, first);
    cut_grounds<W>(areas, first, index + 1);
  }
  return areas;
}

// Clears the damage to the background except where widgets lay their opaque ground: that fill
// is the larger part of a full pass's server time.
template <typename W>
void clear_outside_grounds(const RectSet& damage) {
  std::vector<Rect> outside = damage.rects;
  cut_grounds<W>(outside, 0, 0);
  std::vector<XRectangle> bare = x_rectangles(outside);
  if (bare.empty()) return;
  XSetForeground(display, W::context().gc, W::background());
  XFillRectangles(display, W::frame().pixmap, W::context().gc, bare.data(),
                  static_cast<int>(bare.size()));
}

// Repaints the damaged area: cleared, then every command that reaches it replayed through it.
template <typename W>
void compose(const RectSet& damage) {
  DrawPass& pass = W::context().pass;
  clear_outside_grounds<W>(damage);
  set_clip<W>(damage);
  pass.clip = &damage;
  pass.background = W::background();
  pass.painted.clear();
  for (const DrawList& drawing : W::memory().now) replay(pass, drawing);
  XSetClipMask(display, W::context().gc, None);
  pass.clip = nullptr;
  pass.background.reset();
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

// Composes the frame; gives back the part of it that may differ from the frame before.
template <typename W>
RectSet compose_frame() {
  const int depth = DefaultDepth(display, W::context().screen);
  const bool new_pixmap =
      ensure_frame_buffer(W::frame(), display, W::window(), W::width(), W::height(), depth);
  begin_pass<W>();
  record_widgets<W>();
  if (!W::frame().pixmap) return RectSet{};
  auto& memory = W::memory();
  const bool anew = new_pixmap || memory.pixmap != W::frame().pixmap ||
                    memory.background != W::background();
  memory.pixmap = W::frame().pixmap;
  memory.background = W::background();
  const RectSet damage =
      union_of(anew ? std::vector<Rect>{frame_bounds<W>()} : changed_areas<W>());
  if (!damage.rects.empty()) compose<W>(damage);
  return damage;
}

// Puts the changed part of the frame on the window: through a clip of it, one copy of its box.
template <typename W>
void present(const RectSet& changed) {
  if (changed.rects.empty()) return;
  set_clip<W>(changed);
  present_frame_area(W::frame(), display, W::window(), W::context().gc, changed.box);
  XSetClipMask(display, W::context().gc, None);
}

template <typename W>
void redraw_window() {
  const RectSet changed = compose_frame<W>();
  present<W>(W::shows_frame() ? changed : union_of({frame_bounds<W>()}));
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
