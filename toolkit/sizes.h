// SPDX-License-Identifier: MIT
// Ints that count or index things (pixels, rows, characters) turned into sizes for the standard
// containers, in one place: every caller knows its value is not negative.
#pragma once

#include <cstddef>

constexpr std::size_t to_size(int n) { return static_cast<std::size_t>(n); }

// Row-major position of (x, y) in a buffer `width` pixels wide, and the size of a whole one.
constexpr std::size_t pixel_index(int x, int y, int width) {
  return to_size(y) * to_size(width) + to_size(x);
}
constexpr std::size_t pixel_count(int width, int height) {
  return to_size(width) * to_size(height);
}
