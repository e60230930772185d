// SPDX-License-Identifier: MIT
// Painting a label: its lines placed by the alignments, and the one-line selection highlight.
#include <algorithm>

#include "toolkit/colors.h"
#include "toolkit/draw_list.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/label.h"

namespace {

bool selection_shown(const Label& label, size_t line_count) {
  return label.selectable && label.sel_start >= 0 && label.sel_start < label.sel_end &&
         line_count == 1;
}

// The highlight behind the selected bytes of a line at (x, top); offsets index the stored text,
// before "&" markers are removed. Empty when nothing of it shows.
Rect selection_rect(const Label& label, const Style& style, int x, int top, int line_height) {
  const size_t start = std::min(static_cast<size_t>(label.sel_start), label.text.size());
  const size_t end = std::min(static_cast<size_t>(label.sel_end), label.text.size());
  const int prefix = text_width(style.font, label.text.substr(0, start));
  const int selected = text_width(style.font, label.text.substr(start, end - start));
  if (selected <= 0 || line_height <= 2) return Rect{};
  return rect_at(x + prefix, top + 1, selected, line_height - 2);
}

// Calls visit(line, x, top, selection) for every line the label shows, where the draw puts it;
// `selection` is the highlight behind it (empty for none). One line that neither wraps nor
// loses a mnemonic marker is the text itself, not a copy.
template <typename Visit>
void place_lines(const Label& label, const Style& style, Visit visit) {
  const bool as_is =
      !label.wrap && (!label.use_underline || label.text.find('&') == std::string::npos);
  const std::vector<std::string> lines = as_is ? std::vector<std::string>{} : layout_lines(label, style);
  const std::size_t count = as_is ? 1 : lines.size();
  const int line_height = label_line_height(style);
  const int pad = label_pad(style);
  const int y0 = label_block_top(label, static_cast<int>(count), line_height);
  const bool selection = selection_shown(label, count);
  for (size_t i = 0; i < count; ++i) {
    const std::string& line = as_is ? label.text : lines[i];
    const int top = y0 + static_cast<int>(i) * line_height;
    if (top + line_height > label.y2) break;
    // Left-aligned lines start at the pad whatever their width: no need to measure them.
    const int width = label.xalign == 0 ? 0 : text_width(style.font, line);
    const int x = label_line_x(label, pad, width);
    visit(line, x, top, selection ? selection_rect(label, style, x, top, line_height) : Rect{});
  }
}

Style label_style(const Label& label) {
  Style style = widget_style(label);
  if (!label.enabled) {
    style.fg_pixel = rgb_pixel(label.display, label.screen, label.disabled_fg);
    style.fg = label.disabled_fg;
  }
  return style;
}

}  // namespace

void record(const Label& label, DrawList& list) {
  start_widget_drawing(list, label);
  if (!label.visible) return;
  const Style style = label_style(label);
  place_lines(label, style, [&](const std::string& line, int x, int top, const Rect& selection) {
    if (!selection.empty())
      add_fill(list, rgb_pixel(label.display, label.screen, label.selection_bg), selection);
    if (style.font)
      add_font_text(list, style.font, style.fg_pixel, x, top + style.font->ascent, line);
  });
}

void draw(Label& label) {
  DrawList list;
  record(label, list);
  draw_recorded(label, list);
}
