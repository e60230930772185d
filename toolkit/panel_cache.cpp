// SPDX-License-Identifier: MIT
// The blended-shape cache: a short list, looked up by the shapes, their places and the backdrop.
#include "toolkit/panel_cache.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace {

// At most this many entries stay in the list once keep_blended has trimmed it.
constexpr std::size_t most_kept = 12;
constexpr long most_pixels = 4L << 20;

// Compares each shape's offset from the first of its own list, so a group redrawn elsewhere still
// matches: shapes at (10,10) and (14,12) match the same shapes at (50,30) and (54,32). Order
// counts, and both lists need at least one shape.
bool same_shapes(const BlendedShapes& kept, const PlacedShape* shapes, std::size_t count) {
  if (kept.shapes.size() != count) return false;
  const PlacedShape& first = kept.shapes[0];
  for (std::size_t i = 0; i < count; ++i) {
    const PlacedShape& k = kept.shapes[i];
    if (!(k.params == shapes[i].params) || k.left - first.left != shapes[i].left - shapes[0].left ||
        k.top - first.top != shapes[i].top - shapes[0].top)
      return false;
  }
  return true;
}

long pixels_kept(const PanelCache& cache) {
  long total = 0;
  for (const BlendedShapes& kept : cache.kept) total += kept.pixels;
  return total;
}

}  // namespace

// The cache still owns the pixmap it returns, and a later keep_blended may free it. A hit takes
// the next use number, which puts it last in line for eviction.
Pixmap find_blended(PanelCache& cache, const PlacedShape* shapes, std::size_t count,
                    unsigned long backdrop) {
  for (BlendedShapes& kept : cache.kept) {
    if (kept.backdrop != backdrop || !same_shapes(kept, shapes, count)) continue;
    kept.last_use = ++cache.uses;
    return kept.pixmap;
  }
  return 0;
}

// Takes over the pixmap, which is freed on eviction or in clear_panels.
void keep_blended(PanelCache& cache, Display* display, const PlacedShape* shapes, std::size_t count,
                  unsigned long backdrop, Pixmap pixmap, long pixels) {
  cache.kept.push_back(BlendedShapes{std::vector<PlacedShape>(shapes, shapes + count), backdrop,
                                     pixmap, pixels, ++cache.uses});
  // The newest entry has the highest use number and survives even if it alone exceeds the pixel
  // limit. With three pixmaps of 2,000,000 pixels, the total of 6,000,000 passes 4,194,304, so the
  // oldest goes and 4,000,000 remain.
  while (cache.kept.size() > 1 &&
         (cache.kept.size() > most_kept || pixels_kept(cache) > most_pixels)) {
    auto oldest = std::min_element(
        cache.kept.begin(), cache.kept.end(),
        [](const BlendedShapes& a, const BlendedShapes& b) { return a.last_use < b.last_use; });
    XFreePixmap(display, oldest->pixmap);
    cache.kept.erase(oldest);
  }
}

void clear_panels(PanelCache& cache, Display* display) {
  for (const BlendedShapes& kept : cache.kept) XFreePixmap(display, kept.pixmap);
  cache.kept.clear();
  if (cache.gc) XFreeGC(display, cache.gc);
  cache.gc = nullptr;
}
