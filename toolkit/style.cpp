// SPDX-License-Identifier: MIT
// Style registration and resolution, and the font cache shared by styles with one pattern.
#include "toolkit/style.h"

#include <cstdio>
#include <map>
#include <utility>

#include "toolkit/colors.h"
#include "toolkit/display_context.h"

namespace {

using FontKey = std::pair<Display*, std::string>;

// Never destroyed: the fonts stay loaded (and reachable) until the process has ended.
std::map<FontKey, XFontStruct*>& font_cache() {
  static auto* cache = new std::map<FontKey, XFontStruct*>;
  return *cache;
}

// The first font that loads of the pattern, "fixed" and "helvetica"; none when all fail.
XFontStruct* load_style_font(Display* display, const std::string& pattern) {
  // Each fallback is tried only when the step before it gave no font, so a pattern that loads
  // never reaches "fixed".
  XFontStruct* font = pattern.empty() ? nullptr : load_font(display, pattern);
  if (!font) font = load_font(display, "fixed");
  if (!font) font = load_font(display, "helvetica");
  return font;
}

void report_no_font(const std::string& pattern) {
  std::string message = "Failed to load any font (tried: ";
  if (!pattern.empty()) message += pattern + ", ";
  message += "fixed, helvetica)\n";
  std::fputs(message.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

// A cached font is shared by every caller with the same display and pattern, so none of them may
// free it. With caching disabled, each call loads the font anew.
XFontStruct* load_font(Display* display, const std::string& pattern) {
  if (pattern.empty()) return nullptr;
  const bool caching = !caching_disabled();
  // The display is part of the key because a font id is valid only on its own connection.
  const FontKey key{display, pattern};
  if (caching) {
    auto hit = font_cache().find(key);
    if (hit != font_cache().end()) return hit->second;
  }
  XFontStruct* font = XLoadQueryFont(display, pattern.c_str());
  // Failures are not stored, so a pattern that did not load is requested from the server again
  // next time.
  if (font && caching) font_cache()[key] = font;
  return font;
}

void register_style(DisplayContext& context, const std::string& name, Rgb bg, Rgb bg_pressed,
                    Rgb outline, Rgb fg, int corner_radius, int border_width,
                    const std::string& font_pattern) {
  Style style;
  style.bg_pixel = rgb_pixel(context.display, context.screen, bg);
  style.bg_pressed_pixel = rgb_pixel(context.display, context.screen, bg_pressed);
  style.outline_pixel = rgb_pixel(context.display, context.screen, outline);
  style.fg_pixel = rgb_pixel(context.display, context.screen, fg);
  style.bg = bg;
  style.bg_pressed = bg_pressed;
  style.outline = outline;
  style.fg = fg;
  style.loaded = true;
  style.corner_radius = corner_radius;
  style.border_width = border_width;
  style.name = name;
  style.font = load_style_font(context.display, font_pattern);
  // The style is appended only after this check, so a failure leaves context.styles as it was.
  if (!style.font) {
    report_no_font(font_pattern);
    return;
  }
  context.styles.push_back(std::move(style));
}

Style resolve_style(DisplayContext& context, const std::string& style_name) {
  if (!style_name.empty()) {
    // The first match wins: registering a name again does not replace the earlier style. An
    // unknown name falls through to the active style.
    for (const Style& style : context.styles)
      if (style.name == style_name) return style;
  }
  if (context.styles.empty()) return Style{};
  const int count = static_cast<int>(context.styles.size());
  // The correction is written back to the context: with three styles, an active index of 3 becomes
  // 0 for later calls too.
  if (context.active_style < 0 || context.active_style >= count) context.active_style = 0;
  // Being a copy, the result stays valid when a later register_style makes the vector reallocate.
  return context.styles[static_cast<size_t>(context.active_style)];
}

int font_height(const Style& style) {
  // This is the font's logical line height, not the largest glyph extents.
  return style.font ? style.font->ascent + style.font->descent : 0;
}
