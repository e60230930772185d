// SPDX-License-Identifier: MIT
// Rectangles made disjoint and banded by a sweep over their top and bottom edges.
#include "toolkit/rect_set.h"

#include <algorithm>

namespace {

// The runs of columns that the rectangles covering the rows [top, bottom) cover, merged.
void runs_of_band(const std::vector<Rect>& rects, int top, int bottom, std::vector<Rect>& runs) {
  runs.clear();
  for (const Rect& r : rects)
    if (r.top <= top && r.bottom >= bottom) runs.push_back(Rect{r.left, top, r.right, bottom});
  std::sort(runs.begin(), runs.end(), [](const Rect& a, const Rect& b) { return a.left < b.left; });
  std::size_t kept = 0;
  for (const Rect& run : runs) {
    if (kept > 0 && run.left <= runs[kept - 1].right)
      runs[kept - 1].right = std::max(runs[kept - 1].right, run.right);
    else
      runs[kept++] = run;
  }
  runs.resize(kept);
}

bool same_columns(const std::vector<Rect>& a, const Rect* b, std::size_t count) {
  if (a.size() != count) return false;
  for (std::size_t i = 0; i < count; ++i)
    if (a[i].left != b[i].left || a[i].right != b[i].right) return false;
  return true;
}

}  // namespace

RectSet union_of(std::vector<Rect> rects) {
  rects.erase(std::remove_if(rects.begin(), rects.end(), [](const Rect& r) { return r.empty(); }),
              rects.end());
  std::vector<int> edges;
  for (const Rect& r : rects) edges.insert(edges.end(), {r.top, r.bottom});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  RectSet set;
  std::size_t band_start = 0;  // where the last band's rectangles begin in set.rects
  std::vector<Rect> runs;
  for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
    runs_of_band(rects, edges[k], edges[k + 1], runs);
    const std::size_t last = set.rects.size() - band_start;
    const bool continues = !runs.empty() && last > 0 && set.rects.back().bottom == edges[k] &&
                           same_columns(runs, set.rects.data() + band_start, last);
    if (continues) {
      for (std::size_t i = band_start; i < set.rects.size(); ++i)
        set.rects[i].bottom = edges[k + 1];
      continue;
    }
    if (runs.empty()) continue;
    band_start = set.rects.size();
    set.rects.insert(set.rects.end(), runs.begin(), runs.end());
  }
  for (const Rect& r : set.rects) set.box = united(set.box, r);
  return set;
}

// The set's rectangles that share rows with `r`: bands do not overlap, so they are sorted by
// their bottoms as well as their tops.
template <typename Visit>
void for_each_in_rows(const RectSet& set, const Rect& r, Visit visit) {
  if (intersect(set.box, r).empty()) return;
  auto first = std::lower_bound(set.rects.begin(), set.rects.end(), r.top,
                                [](const Rect& s, int top) { return s.bottom <= top; });
  for (auto s = first; s != set.rects.end() && s->top < r.bottom; ++s)
    if (!visit(*s)) return;
}

bool meets(const RectSet& set, const Rect& r) {
  bool met = false;
  for_each_in_rows(set, r, [&](const Rect& s) { return !(met = !intersect(s, r).empty()); });
  return met;
}

Rect part_in(const RectSet& set, const Rect& r) {
  Rect part;
  for_each_in_rows(set, r, [&](const Rect& s) {
    part = united(part, intersect(s, r));
    return true;
  });
  return part;
}
