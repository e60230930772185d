// SPDX-License-Identifier: MIT
// The blended-box cache: a short list, looked up by the box's parameters and its backdrop.
#include "toolkit/panel_cache.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace {

constexpr std::size_t most_panels = 8;
constexpr std::size_t most_rows = 4;
constexpr long most_pixels = 4L << 20;

long pixels_of(const ShapeParams& p) {
  const long margin = 2L * shape_margin(p);
  return (p.width + margin) * (p.height + margin);
}

long pixels_kept(const PanelCache& cache) {
  long total = 0;
  for (const BlendedPanel& panel : cache.panels) total += pixels_of(panel.params);
  return total;
}

void drop_least_recent(PanelCache& cache, Display* display) {
  auto oldest = std::min_element(
      cache.panels.begin(), cache.panels.end(),
      [](const BlendedPanel& a, const BlendedPanel& b) { return a.last_use < b.last_use; });
  XFreePixmap(display, oldest->pixmap);
  cache.panels.erase(oldest);
}

}  // namespace

Pixmap find_panel(PanelCache& cache, const ShapeParams& params, unsigned long backdrop) {
  for (BlendedPanel& panel : cache.panels) {
    if (panel.backdrop != backdrop || !(panel.params == params)) continue;
    panel.last_use = ++cache.uses;
    return panel.pixmap;
  }
  return 0;
}

void keep_panel(PanelCache& cache, Display* display, const ShapeParams& params,
                unsigned long backdrop, Pixmap pixmap) {
  cache.panels.push_back(BlendedPanel{params, backdrop, pixmap, ++cache.uses});
  while (cache.panels.size() > 1 &&
         (cache.panels.size() > most_panels || pixels_kept(cache) > most_pixels))
    drop_least_recent(cache, display);
}

static bool same_row(const BlendedRow& a, const BlendedRow& b) {
  if (a.backdrop != b.backdrop || a.offsets != b.offsets || a.area != b.area ||
      a.params.size() != b.params.size())
    return false;
  for (std::size_t i = 0; i < a.params.size(); ++i)
    if (!(a.params[i] == b.params[i])) return false;
  return true;
}

const BlendedRow* find_row(PanelCache& cache, const BlendedRow& key) {
  for (BlendedRow& row : cache.rows) {
    if (!same_row(row, key)) continue;
    row.last_use = ++cache.uses;
    return &row;
  }
  return nullptr;
}

void keep_row(PanelCache& cache, Display* display, BlendedRow row) {
  row.last_use = ++cache.uses;
  cache.rows.push_back(std::move(row));
  if (cache.rows.size() <= most_rows) return;
  auto oldest = std::min_element(
      cache.rows.begin(), cache.rows.end(),
      [](const BlendedRow& a, const BlendedRow& b) { return a.last_use < b.last_use; });
  XFreePixmap(display, oldest->pixmap);
  cache.rows.erase(oldest);
}

void clear_panels(PanelCache& cache, Display* display) {
  for (const BlendedPanel& panel : cache.panels) XFreePixmap(display, panel.pixmap);
  cache.panels.clear();
  for (const BlendedRow& row : cache.rows) XFreePixmap(display, row.pixmap);
  cache.rows.clear();
  if (cache.gc) XFreeGC(display, cache.gc);
  cache.gc = nullptr;
}
