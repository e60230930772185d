// SPDX-License-Identifier: MIT
// The colour cache behind rgb_pixel and the one switch that turns the toolkit's caches off.
#include "toolkit/colors.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

namespace {

using ColourKey = std::tuple<Display*, int, unsigned long>;

std::map<ColourKey, unsigned long>& colour_cache() {
  static std::map<ColourKey, unsigned long> cache;
  return cache;
}

// The channel in the high byte of X's 16-bit channel, kept to 16 bits.
unsigned short channel_shifted(int channel) {
  return static_cast<unsigned short>((static_cast<unsigned>(channel) << 8) & 0xFFFFu);
}

}  // namespace

bool no_cache_value_disables(const char* value) {
  return value && (std::strcmp(value, "1") == 0 || std::strcmp(value, "on") == 0);
}

bool caching_disabled() {
  static const bool disabled = no_cache_value_disables(std::getenv("MARIGOLD_NO_CACHE"));
  return disabled;
}

std::size_t colour_cache_size() { return colour_cache().size(); }

unsigned long rgb_pixel(Display* display, int screen, int r, int g, int b) {
  const bool caching = !caching_disabled();
  const ColourKey key{display, screen, packed_rgb(Rgb{r, g, b})};
  if (caching) {
    auto hit = colour_cache().find(key);
    if (hit != colour_cache().end()) return hit->second;
  }
  XColor colour{};
  // 255 becomes 65280, not 65535.
  colour.red = channel_shifted(r);
  colour.green = channel_shifted(g);
  colour.blue = channel_shifted(b);
  colour.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(display, DefaultColormap(display, screen), &colour))
    return BlackPixel(display, screen);
  if (caching) colour_cache()[key] = colour.pixel;
  return colour.pixel;
}
