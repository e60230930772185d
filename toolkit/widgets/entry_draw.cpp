// SPDX-License-Identifier: MIT
// Entry drawing: box and frame, selection, per-character clipped text, placeholder and caret.
#include <algorithm>

#include "toolkit/colors.h"
#include "toolkit/draw_list.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/entry.h"

namespace {

unsigned long pixel_of(const Entry& entry, Rgb colour) {
  return rgb_pixel(entry.display, entry.screen, colour);
}

// The box in the fill colour, and its frame: the style's outline, or the focus colour 2 px wide.
Style frame_style(const Entry& entry, const Style& style) {
  if (!entry.has_focus) return style;
  Style frame = style;
  frame.outline = entry.focus_color;
  frame.outline_pixel = pixel_of(entry, entry.focus_color);
  frame.loaded = true;
  frame.border_width = 2;
  return frame;
}

void add_box(DrawList& list, const Entry& entry, const Style& style, const Style& frame) {
  Style fill = style;
  fill.bg = entry.enabled ? entry.fill_color : entry.disabled_fill_color;
  fill.bg_pixel = pixel_of(entry, fill.bg);
  fill.loaded = true;
  fill_style_box(list, fill, widget_rect(entry));
  stroke_style_box(list, frame, widget_rect(entry));
}

bool selection_shown(const Entry& entry) {
  return entry.caret != entry.anchor && (entry.has_focus || !entry.hide_selection_unfocused);
}

// Where the highlight goes (only meaningful while selection_shown).
Rect selection_rect(const Entry& entry, int origin) {
  int start = prefix_width(entry, std::min(entry.caret, entry.anchor));
  int end = prefix_width(entry, std::max(entry.caret, entry.anchor));
  int height = std::max((entry.y2 - entry.y1) - 8, 0);
  return rect_at(origin + start - entry.scroll_x, entry.y1 + 4, end - start, height);
}

int baseline_of(const Entry& entry, const XFontStruct* font) {
  return entry.y1 + ((entry.y2 - entry.y1) + font->ascent - font->descent) / 2;
}

// Clipped per character: one that straddles x1 + 3 or x2 - 3 is drawn whole or not at all.
void add_characters(DrawList& list, const Entry& entry, const Style& style, int origin) {
  if (entry.text.empty() || !style.font) return;
  const unsigned long pixel =
      entry.enabled ? style.fg_pixel : pixel_of(entry, entry.disabled_text_color);
  const bool masked = entry.password && !entry.reveal_password;
  const int baseline = baseline_of(entry, style.font);
  const int count = static_cast<int>(entry.text.size());
  int start_width = 0;  // prefix_width(i), carried from one character to the next
  for (int i = 0; i < count; ++i) {
    const int end_width = prefix_width(entry, i + 1);
    const int left = origin + start_width - entry.scroll_x;
    const int right = left + end_width - start_width;
    start_width = end_width;
    if (right <= entry.x1 + 3 || left >= entry.x2 - 3) continue;
    add_font_text(list, style.font, pixel, left, baseline,
                  masked ? std::string("*") : entry.text.substr(static_cast<size_t>(i), 1));
  }
}

void add_placeholder(DrawList& list, const Entry& entry, const Style& style, int origin) {
  if (!entry.text.empty() || !style.font) return;
  add_font_text(list, style.font, pixel_of(entry, entry.placeholder_color), origin,
                baseline_of(entry, style.font), entry.placeholder);
}

bool caret_shown(const Entry& entry) {
  return entry.has_focus && entry.enabled && entry.caret_shown;
}

// As wide as the frame: it shows only with the focus, when the frame is 2 px wide.
void add_caret(DrawList& list, const Entry& entry, const Style& frame, int origin) {
  if (!caret_shown(entry)) return;
  const int x = origin + prefix_width(entry, entry.caret) - entry.scroll_x;
  add_line(list, Pen{pixel_of(entry, entry.caret_color), frame.border_width, false, 0}, x,
           entry.y1 + 5, x, entry.y2 - 5);
}

}  // namespace

void record(const Entry& entry, DrawList& list) {
  start_widget_drawing(list, entry);
  if (!entry.visible) return;
  const Style style = widget_style(entry);
  const Style frame = frame_style(entry, style);
  add_box(list, entry, style, frame);
  const int origin = text_origin_x(entry);
  if (selection_shown(entry))
    add_fill(list, pixel_of(entry, entry.selection_color), selection_rect(entry, origin));
  add_characters(list, entry, style, origin);
  add_placeholder(list, entry, style, origin);
  add_caret(list, entry, frame, origin);
}

void draw(Entry& entry) {
  DrawList list;
  record(entry, list);
  draw_recorded(entry, list);
}
