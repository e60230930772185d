// SPDX-License-Identifier: MIT
// Text measurement through a width cache, shortening to a width, and centred captions.
#include "toolkit/text.h"

#include <algorithm>
#include <unordered_map>

#include "toolkit/colors.h"
#include "toolkit/rounding.h"
#include "toolkit/settings.h"

namespace {

constexpr int fallback_char_width = 8;
constexpr std::size_t width_cache_limit = 8192;
// Long texts would otherwise let a few thousand entries hold many megabytes.
constexpr std::size_t width_cache_byte_limit = 1 << 20;

struct WidthCache {
  std::unordered_map<std::string, int> widths;
  std::size_t key_bytes = 0;
};

WidthCache& width_cache() {
  static WidthCache cache;
  return cache;
}

// The font id's bytes, then the text: the id keeps two fonts' widths apart. Built in one
// reused buffer, so a hit allocates nothing.
const std::string& width_key(const XFontStruct* font, const std::string& text) {
  static std::string key;
  key.assign(reinterpret_cast<const char*>(&font->fid), sizeof font->fid);
  key += text;
  return key;
}

int x_text_width(XFontStruct* font, std::string_view text) {
  return XTextWidth(font, text.data(), static_cast<int>(text.size()));
}

int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Drops bytes from the end until the text (plus the suffix) fits, or nothing is left.
std::string shorten_to(XFontStruct* font, std::string text, const std::string& suffix,
                       int max_width) {
  while (!text.empty() && text_width(font, text + suffix) > max_width) text.pop_back();
  return text;
}

}  // namespace

int text_width(XFontStruct* font, const std::string& text) {
  if (!font) return fallback_char_width * static_cast<int>(text.size());
  if (caching_disabled()) return x_text_width(font, text);
  const std::string& key = width_key(font, text);
  WidthCache& cache = width_cache();
  auto hit = cache.widths.find(key);
  if (hit != cache.widths.end()) return hit->second;
  int width = x_text_width(font, text);
  if (cache.widths.size() > width_cache_limit ||
      cache.key_bytes + key.size() > width_cache_byte_limit) {
    cache.widths.clear();
    cache.key_bytes = 0;
  }
  cache.widths.emplace(key, width);
  cache.key_bytes += key.size();
  return width;
}

int glyph_width(XFontStruct* font, char glyph) {
  return font ? XTextWidth(font, &glyph, 1) : fallback_char_width;
}

std::size_t text_width_cache_size() { return width_cache().widths.size(); }
std::size_t text_width_cache_bytes() { return width_cache().key_bytes; }

int caption_pad(int font_height) {
  if (!rounded_enabled()) return 2;
  int base = std::min(std::max(toolkit_metrics.radius_base, font_height), 40);
  return std::max(2, round_half_away(base * toolkit_metrics.text_pad_scale));
}

std::string ellipsize(const Style& style, const std::string& text, int max_width) {
  if (max_width <= 0) return std::string();
  if (text_width(style.font, text) <= max_width) return text;
  const std::string dots = "...";
  if (text_width(style.font, dots) > max_width) return shorten_to(style.font, text, "", max_width);
  return shorten_to(style.font, text, dots, max_width) + dots;
}

Rect text_ink(const XFontStruct* font, int x, int baseline, int width) {
  const int before = std::min(0, static_cast<int>(font->min_bounds.lbearing));
  const int after = std::max(0, font->max_bounds.rbearing - font->min_bounds.width);
  return Rect{x + before, baseline - font->max_bounds.ascent, x + width + after,
              baseline + font->max_bounds.descent};
}

void add_font_text(DrawList& list, XFontStruct* font, unsigned long pixel, int x, int baseline,
                   std::string_view text) {
  if (font && !text.empty())
    add_font_text(list, font, pixel, x, baseline, text, x_text_width(font, text));
}

void add_font_text(DrawList& list, XFontStruct* font, unsigned long pixel, int x, int baseline,
                   std::string_view text, int width) {
  if (!font || text.empty()) return;
  add_text(list, Pen{pixel, 0, false, font->fid}, x, baseline, text,
           text_ink(font, x, baseline, width));
}

// The caption as the box shows it, shortened to fit between the pads and centred: the text's
// own bytes when it fits whole.
void draw_centered_label(DrawList& list, const Style& style, const Rect& box,
                         const std::string& text) {
  if (!style.font || text.empty()) return;
  const int pad = caption_pad(font_height(style));
  const int room = box.width() - 2 * pad;
  if (room <= 0) return;
  int l = text_width(style.font, text);
  std::string shortened;
  std::string_view shown = text;
  if (l > room) {
    shortened = ellipsize(style, text, room);
    shown = shortened;
    if (shown.empty()) return;
    l = text_width(style.font, shortened);
  }
  const int w = box.width();
  const int half = floor_half(w - l);
  const int x = (w < l || half < pad) ? box.left + pad : box.left + half;
  const int baseline = box.top + floor_half(box.height() + style.font->ascent - style.font->descent);
  add_font_text(list, style.font, style.fg_pixel, x, baseline, shown, l);
}
