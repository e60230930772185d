// SPDX-License-Identifier: MIT
// Named drawing styles (four colours, frame metrics, a core font) and the font cache.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "toolkit/rgb.h"

struct DisplayContext;

struct Style {
  unsigned long bg_pixel = 0;
  unsigned long bg_pressed_pixel = 0;
  unsigned long outline_pixel = 0;
  unsigned long fg_pixel = 0;
  Rgb bg;
  Rgb bg_pressed;
  Rgb outline;
  Rgb fg;
  bool loaded = false;  // every registered style; the rounded look draws only with loaded ones
  int corner_radius = 0;
  int border_width = 1;
  XFontStruct* font = nullptr;
  std::string name;
};

// Appends a style to context.styles, or nothing (with a message) when no font loads at all.
void register_style(DisplayContext& context, const std::string& name, Rgb bg, Rgb bg_pressed,
                    Rgb outline, Rgb fg, int corner_radius, int border_width,
                    const std::string& font_pattern);

// XLoadQueryFont through a cache keyed by (display, pattern); none for an empty pattern.
XFontStruct* load_font(Display* display, const std::string& pattern);

// A copy of the style a widget draws with: the named one, else the active one, else the
// all-zero fallback.
Style resolve_style(DisplayContext& context, const std::string& style_name);

// Ascent plus descent of the style's font, 0 without a font.
int font_height(const Style& style);
