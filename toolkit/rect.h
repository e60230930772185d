// SPDX-License-Identifier: MIT
// The toolkit's one rectangle: half-open pixel bounds, as fills and copies take them.
#pragma once

#include <algorithm>

// Columns [left, right) and rows [top, bottom); empty when either side is not positive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool empty() const { return right <= left || bottom <= top; }
};

constexpr bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
constexpr bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

// The rectangle at (x, y) of this size.
constexpr Rect rect_at(int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; }

inline Rect intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// The smallest rectangle holding both; an empty one adds nothing.
inline Rect united(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

inline Rect grown(const Rect& r, int by) {
  return Rect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

inline Rect moved(const Rect& r, int dx, int dy) {
  return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The parts of `r` outside `inner`: above, below, and left and right of it between the two;
// `r` itself when they do not meet. Returns how many of `parts` it filled.
inline int outside_of(const Rect& r, const Rect& inner, Rect (&parts)[4]) {
  const Rect in = intersect(r, inner);
  if (in.empty()) {
    parts[0] = r;
    return r.empty() ? 0 : 1;
  }
  const Rect all[4] = {{r.left, r.top, r.right, in.top}, {r.left, in.bottom, r.right, r.bottom},
                       {r.left, in.top, in.left, in.bottom}, {in.right, in.top, r.right, in.bottom}};
  int n = 0;
  for (const Rect& part : all)
    if (!part.empty()) parts[n++] = part;
  return n;
}
