// Painting a label: its lines placed by the alignments, and the one-line selection highlight.
#include <X11/Xlib.h>

#include <algorithm>

#include "toolkit/colors.h"
#include "toolkit/draw_pass.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/widget_signature.h"

namespace {

bool selection_shown(const Label& label, size_t line_count) {
  return label.selectable && label.sel_start >= 0 && label.sel_start < label.sel_end &&
         line_count == 1;
}

// Offsets index the stored text, before "&" markers are removed.
void draw_selection(DrawPass& pass, const Label& label, const Style& style, int x, int top,
                    int line_height) {
  const size_t start = std::min(static_cast<size_t>(label.sel_start), label.text.size());
  const size_t end = std::min(static_cast<size_t>(label.sel_end), label.text.size());
  const int prefix = text_width(style.font, label.text.substr(0, start));
  const int selected = text_width(style.font, label.text.substr(start, end - start));
  if (selected <= 0 || line_height <= 2) return;
  XSetForeground(pass.display, pass.gc, rgb_pixel(label.display, label.screen, label.selection_bg));
  XFillRectangle(pass.display, pass.target, pass.gc, x + prefix, top + 1,
                 static_cast<unsigned>(selected), static_cast<unsigned>(line_height - 2));
}

void draw_line(DrawPass& pass, const Style& style, int x, int top, const std::string& line) {
  if (!style.font || line.empty()) return;
  XSetFont(pass.display, pass.gc, style.font->fid);
  XSetForeground(pass.display, pass.gc, style.fg_pixel);
  XDrawString(pass.display, pass.target, pass.gc, x, top + style.font->ascent, line.data(),
              static_cast<int>(line.size()));
}

}  // namespace

void draw(Label& label) {
  if (!label.visible) return;
  DrawPass& pass = begin_widget_draw(label);
  Style style = widget_style(label);
  if (!label.enabled) {
    style.fg_pixel = rgb_pixel(label.display, label.screen, label.disabled_fg);
    style.fg = label.disabled_fg;
  }
  const std::vector<std::string> lines = layout_lines(label, style);
  const int line_height = label_line_height(style);
  const int pad = label_pad(style);
  const int y0 = label_block_top(label, static_cast<int>(lines.size()), line_height);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int top = y0 + static_cast<int>(i) * line_height;
    if (top + line_height > label.y2) break;
    // Left-aligned lines start at the pad whatever their width: no need to measure them.
    const int width = label.xalign == 0 ? 0 : text_width(style.font, lines[i]);
    const int x = label_line_x(label, pad, width);
    if (selection_shown(label, lines.size()))
      draw_selection(pass, label, style, x, top, line_height);
    draw_line(pass, style, x, top, lines[i]);
  }
  finish_widget_draw(pass);
}

// ---- What the redraw pass needs

SignatureChange record_signature(const Label& label, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, label);
  put(out, label.xalign);
  put(out, label.yalign);
  put(out, label.wrap);
  put(out, label.selectable);
  put(out, label.use_underline);
  put(out, label.sel_start);
  put(out, label.sel_end);
  put(out, label.disabled_fg);
  put(out, label.selection_bg);
  return finish(out);
}

// Lines that do not fit start above the label's top; a drawn line's box ends by its bottom.
// Above and below, only glyphs taller than the font's ascent or descent leave the line box.
// Text may run on to the frame's right edge.
Rect paint_extent(const Label& label, const Rect& frame) {
  if (!label.visible) return Rect{};
  const Style style = widget_style(label);
  const int line_height = label_line_height(style);
  const int count = static_cast<int>(layout_lines(label, style).size());
  const int top = std::min(label.y1, label_block_top(label, count, line_height));
  const XFontStruct* font = style.font;
  const int up = font ? std::max(font->max_bounds.ascent - font->ascent, 0) : 0;
  const int down = font ? std::max(font->ascent + font->max_bounds.descent - line_height, 0) : 0;
  const int side = 4;  // glyphs overhanging their line box; a label draws no box
  return Rect{label.x1 - side, top - up, frame.right, label.y2 + down};
}
