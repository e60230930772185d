// SPDX-License-Identifier: MIT
// Entry drawing: box and frame, selection, per-character clipped text, placeholder and caret.
#include <X11/Xlib.h>

#include <algorithm>

#include "toolkit/colors.h"
#include "toolkit/draw_pass.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/widget_redraw.h"

namespace {

unsigned long pixel_of(const Entry& entry, Rgb colour) {
  return rgb_pixel(entry.display, entry.screen, colour);
}

void draw_box(DrawPass& pass, const Entry& entry, const Style& style) {
  Style fill = style;
  fill.bg = entry.enabled ? entry.fill_color : entry.disabled_fill_color;
  fill.bg_pixel = pixel_of(entry, fill.bg);
  fill.loaded = true;
  fill_style_box(pass, fill, widget_rect(entry));
  if (!entry.has_focus) {
    stroke_style_box(pass, style, widget_rect(entry));
    return;
  }
  Style frame = style;
  frame.outline = entry.focus_color;
  frame.outline_pixel = pixel_of(entry, entry.focus_color);
  frame.loaded = true;
  frame.border_width = 2;
  stroke_style_box(pass, frame, widget_rect(entry));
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

void draw_selection(const DrawPass& pass, const Entry& entry, int origin) {
  if (!selection_shown(entry)) return;
  const Rect r = selection_rect(entry, origin);
  XSetForeground(pass.display, pass.gc, pixel_of(entry, entry.selection_color));
  XFillRectangle(pass.display, pass.target, pass.gc, r.left, r.top,
                 static_cast<unsigned int>(r.width()), static_cast<unsigned int>(r.height()));
}

int baseline_of(const Entry& entry, const XFontStruct* font) {
  return entry.y1 + ((entry.y2 - entry.y1) + font->ascent - font->descent) / 2;
}

// Clipped per character: one that straddles x1 + 3 or x2 - 3 is drawn whole or not at all.
void draw_text(const DrawPass& pass, const Entry& entry, const Style& style, int origin) {
  if (entry.text.empty() || !style.font) return;
  Rgb colour = entry.enabled ? style.fg : entry.disabled_text_color;
  unsigned long pixel = entry.enabled ? style.fg_pixel : pixel_of(entry, colour);
  XSetFont(pass.display, pass.gc, style.font->fid);
  XSetForeground(pass.display, pass.gc, pixel);
  bool masked = entry.password && !entry.reveal_password;
  int baseline = baseline_of(entry, style.font);
  int count = static_cast<int>(entry.text.size());
  int start_width = 0;  // prefix_width(i), carried from one character to the next
  for (int i = 0; i < count; ++i) {
    int end_width = prefix_width(entry, i + 1);
    int left = origin + start_width - entry.scroll_x;
    int right = left + end_width - start_width;
    start_width = end_width;
    if (right <= entry.x1 + 3 || left >= entry.x2 - 3) continue;
    const char* glyph = masked ? "*" : &entry.text[static_cast<size_t>(i)];
    XDrawString(pass.display, pass.target, pass.gc, left, baseline, glyph, 1);
  }
}

void draw_placeholder(const DrawPass& pass, const Entry& entry, const Style& style, int origin) {
  if (!entry.text.empty() || entry.placeholder.empty() || !style.font) return;
  XSetFont(pass.display, pass.gc, style.font->fid);
  XSetForeground(pass.display, pass.gc, pixel_of(entry, entry.placeholder_color));
  XDrawString(pass.display, pass.target, pass.gc, origin, baseline_of(entry, style.font),
              entry.placeholder.data(), static_cast<int>(entry.placeholder.size()));
}

bool caret_shown(const Entry& entry) {
  return entry.has_focus && entry.enabled && entry.caret_shown;
}

int caret_x(const Entry& entry, int origin) {
  return origin + prefix_width(entry, entry.caret) - entry.scroll_x;
}

void draw_caret(const DrawPass& pass, const Entry& entry, int origin) {
  if (!caret_shown(entry)) return;
  int x = caret_x(entry, origin);
  XSetForeground(pass.display, pass.gc, pixel_of(entry, entry.caret_color));
  XDrawLine(pass.display, pass.target, pass.gc, x, entry.y1 + 5, x, entry.y2 - 5);
}

}  // namespace

void draw(Entry& entry) {
  if (!entry.visible) return;
  DrawPass& pass = begin_widget_draw(entry);
  Style style = widget_style(entry);
  draw_box(pass, entry, style);
  int origin = text_origin_x(entry);
  draw_selection(pass, entry, origin);
  draw_text(pass, entry, style, origin);
  draw_placeholder(pass, entry, style, origin);
  draw_caret(pass, entry, origin);
  finish_widget_draw(pass);
}

// ---- What the redraw pass needs

SignatureChange record_signature(const Entry& entry, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, entry);
  put(out, entry.placeholder);
  for (int v : {entry.caret, entry.anchor, entry.scroll_x, entry.alignment}) put(out, v);
  for (bool v :
       {entry.password, entry.reveal_password, entry.hide_selection_unfocused, entry.caret_shown})
    put(out, v);
  for (const Rgb& c :
       {entry.fill_color, entry.disabled_fill_color, entry.focus_color, entry.selection_color,
        entry.placeholder_color, entry.disabled_text_color, entry.caret_color})
    put(out, c);
  return finish(out);
}

// The box with its frame or shadow; the characters, of which one that straddles an end of the
// text area is drawn whole, as tall as the font; and the placeholder, the selection and the
// caret, which are not held inside the box. The caret is drawn with the frame's line width, at
// most 2.
Rect paint_extent(const Entry& entry, const Rect& frame) {
  if (!entry.visible) return Rect{};
  const Style style = widget_style(entry);
  const int origin = text_origin_x(entry);
  Rect extent = box_extent(entry, false, frame);
  if (XFontStruct* font = style.font) {
    const int baseline = baseline_of(entry, font);
    const int glyph = std::max(font->max_bounds.width, font->max_bounds.rbearing) +
                      std::max(0, -static_cast<int>(font->min_bounds.lbearing));
    if (!entry.text.empty())
      extent = united(extent, Rect{entry.x1 + 3 - glyph, baseline - font->max_bounds.ascent,
                                   entry.x2 - 3 + glyph, baseline + font->max_bounds.descent});
    else
      extent = united(extent, text_ink(font, origin, baseline, entry.placeholder));
  }
  if (selection_shown(entry)) extent = united(extent, selection_rect(entry, origin));
  if (caret_shown(entry)) {
    const int x = caret_x(entry, origin);
    extent = united(extent, Rect{x - 1, entry.y1 + 4, x + 2, entry.y2 - 3});
  }
  return extent;
}

bool face_comes_first(const Entry&) { return true; }
