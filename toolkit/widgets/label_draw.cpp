// Painting a label: its lines placed by the alignments, and the one-line selection highlight.
#include <X11/Xlib.h>

#include <algorithm>

#include "toolkit/colors.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/label.h"

namespace {

bool selection_shown(const Label& label, size_t line_count) {
  return label.selectable && label.sel_start >= 0 && label.sel_start < label.sel_end &&
         line_count == 1;
}

// Offsets index the stored text, before "&" markers are removed.
void draw_selection(const Label& label, const Style& style, int x, int top, int line_height) {
  const size_t start = std::min(static_cast<size_t>(label.sel_start), label.text.size());
  const size_t end = std::min(static_cast<size_t>(label.sel_end), label.text.size());
  const int prefix = text_width(style.font, label.text.substr(0, start));
  const int selected = text_width(style.font, label.text.substr(start, end - start));
  if (selected <= 0 || line_height <= 2) return;
  XSetForeground(label.display, label.gc,
                 rgb_pixel(label.display, label.screen, label.selection_bg));
  XFillRectangle(label.display, label.window, label.gc, x + prefix, top + 1,
                 static_cast<unsigned>(selected), static_cast<unsigned>(line_height - 2));
}

void draw_line(const Label& label, const Style& style, int x, int top, const std::string& line) {
  if (!style.font || line.empty()) return;
  XSetFont(label.display, label.gc, style.font->fid);
  XSetForeground(label.display, label.gc, style.fg_pixel);
  XDrawString(label.display, label.window, label.gc, x, top + style.font->ascent, line.data(),
              static_cast<int>(line.size()));
}

}  // namespace

void draw(Label& label) {
  if (!label.visible) return;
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
    if (selection_shown(label, lines.size())) draw_selection(label, style, x, top, line_height);
    draw_line(label, style, x, top, lines[i]);
  }
  finish_widget_draw(label);
}
