// SPDX-License-Identifier: MIT
// Cost of the rounded look: rasterising the program's shapes cold and from the cache, the
// blend over a read-back buffer, and (with a DISPLAY) the X round trips of one box.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "toolkit/rounded_rect.h"
#include "toolkit/settings.h"
#include "toolkit/shape_raster.h"
#include "toolkit/shapes.h"
#include "toolkit/sizes.h"

namespace {

// One row of the table that every benchmark here is registered from; it is passed by value, so
// each registered benchmark holds its own copy.
struct NamedShape {
  const char* name;
  int width;
  int height;
  double shadow_factor;
};

const NamedShape program_shapes[] = {
    {"button_100x34", 100, 34, 1.0}, {"list_920x230", 920, 230, 1.0},
    {"graph_920x190", 920, 190, 1.0}, {"entry_60x34", 60, 34, 1.0},
    {"check_15x15", 15, 15, 0.0},
};

// Shapes differ only in size, in the radius derived from it, and in shadow strength: a factor of
// 1.0 gives 0.45, while the 0.0 of check_15x15 gives 0.
ShapeParams params_of(const NamedShape& s) {
  ShapeParams p;
  p.width = s.width;
  p.height = s.height;
  p.radius = corner_radius_for(s.width, s.height, 13);
  p.ring_width = 1;
  p.shadow_offset = 6;
  p.shadow_blur = 16;
  p.shadow_strength = s.shadow_factor * 0.45;
  p.top = lighter(Rgb{48, 54, 61});
  p.bottom = darker(Rgb{48, 54, 61});
  p.ring = Rgb{139, 148, 158};
  p.backdrop = Rgb{13, 17, 23};
  return p;
}

// Calls the rasteriser directly, past the cache, so each iteration pays for the whole shape.
void rasterise_cold(benchmark::State& state, NamedShape s) {
  ShapeParams p = params_of(s);
  for (auto _ : state) benchmark::DoNotOptimize(rasterize_shape(p));
}

void rasterise_cached(benchmark::State& state, NamedShape s) {
  ShapeParams p = params_of(s);
  // The first lookup is made before timing starts, so the loop measures only lookups of a shape
  // already there.
  cached_shape(p);
  for (auto _ : state) benchmark::DoNotOptimize(&cached_shape(p));
}

// The blend over a buffer standing in for the read-back image, whole image or ink only.
void composite_buffer(benchmark::State& state, NamedShape s, bool ink_only) {
  const ShapeImage& image = cached_shape(params_of(s));
  Rect area = ink_only ? image.ink : Rect{0, 0, image.width, image.height};
  int w = area.width();
  int h = area.height();
  // The buffer covers just the chosen area and starts as 0x0d1117, the same colour as the backdrop
  // in params_of (13, 17, 23). It is not refilled between iterations, so later ones blend over
  // earlier results.
  std::vector<std::uint32_t> window(pixel_count(w, h), 0x0d1117u);
  for (auto _ : state) {
    // Image rows count from area.top but buffer rows from 0: with area.top at 5, row 0 blends
    // image row 5 into the buffer's first row.
    for (int row = 0; row < h; ++row)
      composite_row(image, area.top + row, area.left, w, window.data() + pixel_index(0, row, w));
    // Makes the compiler treat the buffer as read, so the blend cannot be dropped as dead work.
    benchmark::ClobberMemory();
  }
  // Items are pixels, so the reported rate is pixels per second.
  state.SetItemsProcessed(state.iterations() * w * h);
}

// Has no destructor: whoever opens a target must hand it to close_target, and only when display is
// not null.
struct XTarget {
  Display* display = nullptr;
  Pixmap pixmap = 0;
  GC gc = nullptr;
};

XTarget open_target() {
  XTarget t;
  t.display = XOpenDisplay(nullptr);
  if (!t.display) return t;
  int screen = DefaultScreen(t.display);
  t.pixmap = XCreatePixmap(t.display, RootWindow(t.display, screen), 1000, 600,
                           static_cast<unsigned>(DefaultDepth(t.display, screen)));
  t.gc = XCreateGC(t.display, t.pixmap, 0, nullptr);
  return t;
}

void close_target(XTarget& t) {
  XFreeGC(t.display, t.gc);
  XFreePixmap(t.display, t.pixmap);
  XCloseDisplay(t.display);
}

// One rounded box composited into a frame pixmap, the size known or asked for every time.
void render_into_pixmap(benchmark::State& state, NamedShape s, bool size_remembered) {
  XTarget t = open_target();
  if (!t.display) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  DrawPass pass = direct_pass(t.display, t.pixmap, t.gc);
  // These must stay equal to the pixmap size in open_target.
  if (size_remembered) {
    pass.target_width = 1000;
    pass.target_height = 600;
  }
  ShapeParams p = params_of(s);
  const RoundedFace face{p.radius, p.top, p.bottom, p.ring, s.shadow_factor};
  for (auto _ : state) {
    // At (40, 40) even the widest shape, 920 pixels, ends at 960, inside the 1000-pixel pixmap.
    render_rounded_aa(pass, rect_at(40, 40, p.width, p.height), face);
    XSync(t.display, False);
  }
  close_target(t);
}

// The read-back and put-back alone, of the whole image rectangle or of its ink bounds.
void round_trip(benchmark::State& state, NamedShape s, bool ink_only) {
  XTarget t = open_target();
  if (!t.display) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  const ShapeImage& image = cached_shape(params_of(s));
  Rect area = ink_only ? image.ink : Rect{0, 0, image.width, image.height};
  unsigned w = static_cast<unsigned>(area.width());
  unsigned h = static_cast<unsigned>(area.height());
  for (auto _ : state) {
    // The area must lie inside the pixmap, or the server answers BadMatch. This call waits for a
    // reply and the XSync below for another, so an iteration makes two round trips.
    XImage* got = XGetImage(t.display, t.pixmap, area.left, area.top, w, h, AllPlanes, ZPixmap);
    XPutImage(t.display, t.pixmap, t.gc, got, 0, 0, area.left, area.top, w, h);
    XDestroyImage(got);
    XSync(t.display, False);
  }
  close_target(t);
}

int register_all() {
  for (const NamedShape& s : program_shapes) {
    std::string n = s.name;
    benchmark::RegisterBenchmark(("rasterise_cold/" + n).c_str(), rasterise_cold, s);
    benchmark::RegisterBenchmark(("rasterise_cached/" + n).c_str(), rasterise_cached, s);
    benchmark::RegisterBenchmark(("composite_whole/" + n).c_str(), composite_buffer, s, false);
    benchmark::RegisterBenchmark(("composite_ink/" + n).c_str(), composite_buffer, s, true);
    benchmark::RegisterBenchmark(("x_round_trip_whole/" + n).c_str(), round_trip, s, false);
    benchmark::RegisterBenchmark(("x_round_trip_ink/" + n).c_str(), round_trip, s, true);
    benchmark::RegisterBenchmark(("x_render_geometry_asked/" + n).c_str(), render_into_pixmap, s,
                                 false);
    benchmark::RegisterBenchmark(("x_render_size_remembered/" + n).c_str(), render_into_pixmap,
                                 s, true);
  }
  return 0;
}

// Initialising this constant registers the benchmarks before main runs: eight for each of the five
// shapes, 40 in all.
const int registered = register_all();

}  // namespace
