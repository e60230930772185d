// SPDX-License-Identifier: MIT
// Rgb to X pixel through a process-wide colour cache, and the MARIGOLD_NO_CACHE switch.
#pragma once

#include <cstddef>

#include "toolkit/rgb.h"
#include "toolkit/x_handles.h"

// The pixel for a colour on the screen's default colormap; the black pixel when XAllocColor
// fails (not cached, so the next call tries again).
unsigned long rgb_pixel(Display* display, int screen, int r, int g, int b);

inline unsigned long rgb_pixel(Display* on, int screen_number, Rgb c) {
  return rgb_pixel(on, screen_number, c.r, c.g, c.b);
}

// True when MARIGOLD_NO_CACHE is exactly "1" or "on"; the variable is read on the first call
// only. Obeyed by the colour, font and text-width caches.
bool caching_disabled();

// The value rule of that switch: true (caching off) for exactly "1" or "on"; null is unset.
bool no_cache_value_disables(const char* value);

// Entries in the colour cache (for tests and diagnostics).
std::size_t colour_cache_size();
