// SPDX-License-Identifier: MIT
// Text measurement with a width cache, shortening with "...", and centred captions.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/draw_list.h"
#include "toolkit/rect.h"
#include "toolkit/style.h"

// Width in pixels: 8 per byte without a font, else XTextWidth (cached per font id and text).
int text_width(XFontStruct* font, const std::string& text);

// The width of one byte's glyph, uncached: 8 without a font. A text's width is the sum of its
// glyphs' widths, so a prefix can be measured one glyph at a time.
int glyph_width(XFontStruct* font, char glyph);

// Entries in the text-width cache (for tests and diagnostics).
std::size_t text_width_cache_size();
// The bytes its keys hold.
std::size_t text_width_cache_bytes();

// Side padding of captions and labels: 2 in the flat look, larger in the rounded look.
int caption_pad(int font_height);

// The text shortened from the end, with "..." where that fits, to at most max_width pixels.
std::string ellipsize(const Style& style, const std::string& text, int max_width);

// Every pixel a string `width` pixels wide drawn at (x, baseline) can touch: the font's largest
// glyph box above and below the baseline, and its overhangs at either end.
Rect text_ink(const XFontStruct* font, int x, int baseline, int width);

// Records the text drawn at (x, baseline) in the font and colour; nothing without a font. Its
// width is measured afresh, not through the width cache: texts drawn once would only churn it.
void add_font_text(DrawList& list, XFontStruct* font, unsigned long pixel, int x, int baseline,
                   std::string_view text);
// The same for a text whose width in the font the caller has measured.
void add_font_text(DrawList& list, XFontStruct* font, unsigned long pixel, int x, int baseline,
                   std::string_view text, int width);

// Records text shortened to the box and centred in it; nothing without a font.
void draw_centered_label(DrawList& list, const Style& style, const Rect& box,
                         const std::string& text);
