// SPDX-License-Identifier: MIT
// List view drawing: background and frame, then the report, list or icon-grid layout.
#include <algorithm>

#include "toolkit/colors.h"
#include "toolkit/draw_list.h"
#include "toolkit/shapes.h"
#include "toolkit/sizes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/list_view.h"

namespace {

// What every layout draws with: the resolved style for boxes, the text colour, the fills.
struct ListPaint {
  // Not owned: list_paint points it at the list that record fills.
  DrawList* out = nullptr;
  Style style;
  // Kept apart from the style's own foreground, so disabling a list changes its text colour
  // without altering the style the panels are drawn with.
  unsigned long text_pixel = 0;
  unsigned long selection = 0;
  unsigned long grid = 0;
};

// Rounds down where plain division rounds toward zero: floor_div(-3, 2) is -2, not -1. Centring
// then rounds the same way when the content is larger than its space.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Zero without a font, so the baseline sums still work.
int ascent(const Style& style) { return style.font ? style.font->ascent : 0; }
int descent(const Style& style) { return style.font ? style.font->descent : 0; }

void add_label(const ListPaint& paint, int x, int y, std::string_view text) {
  add_font_text(*paint.out, paint.style.font, paint.text_pixel, x, y, text);
}

const std::string& first_cell(const ListRow& row) {
  // Static because the function returns a reference, which must stay valid after the call for a
  // row without cells.
  static const std::string none;
  return row.cells.empty() ? none : row.cells[0];
}

// The header's boxes lie side by side, one a column, each with its title.
void add_header(const ListView& list, const ListPaint& paint) {
  // Centres the text in a box one pixel shorter than header_height, hence the - 1. With a height
  // of 20, ascent 11 and descent 3, the baseline is y1 + 1 + 27 / 2, or y1 + 14.
  const int baseline =
      list.y1 + 1 + (list.header_height + ascent(paint.style) - descent(paint.style) - 1) / 2;
  // header_column_at starts at the same x and adds the same widths; change both together.
  int x = list.x1 + 2;
  for (const ListColumn& column : list.columns) {
    draw_panel(*paint.out, paint.style,
               Rect{x, list.y1 + 1, x + column.width, list.y1 + list.header_height});
    add_label(paint, x + 5, baseline, column.title);
    x += column.width;
  }
}

void add_report_row(const ListView& list, const ListPaint& paint, int n) {
  const Rect row = row_rect(list, n);
  // The highlight is recorded before the row's line and text so that it lies behind them.
  if (n == list.selected) add_fill(*paint.out, paint.selection, row);
  add_line(*paint.out, Pen{paint.grid, paint.style.border_width, false, 0}, list.x1 + 2, row.bottom,
           list.x2 - 2, row.bottom);
  const ListRow& cells = list.rows[to_size(n)];
  int x = list.x1 + 2;
  const int baseline = row.top + (list.row_height + ascent(paint.style) - descent(paint.style)) / 2;
  // One buffer serves the whole row. The next cell that needs shortening overwrites it, so a view
  // from shown_cell is good only until then.
  std::string shortened;
  // Stops at the shorter of the two: cells beyond the last column are not drawn, and missing cells
  // leave their columns blank.
  for (std::size_t c = 0; c < cells.cells.size() && c < list.columns.size(); ++c) {
    add_label(paint, x + 5, baseline,
              shown_cell(paint.style, cells.cells[c], list.columns[c].width, shortened));
    x += list.columns[c].width;
  }
}

// Rows from the top one on, as many as the layout shows; none for a top row before the first.
int end_of_shown_rows(const ListView& list) {
  const int v = visible_row_count(list);
  const int count = static_cast<int>(list.rows.size());
  const int first = std::max(list.top_row, 0);
  // The end is exclusive. With 6 rows, top row 4 and room for 5, it is 6, so rows 4 and 5 are
  // drawn. When nothing fits it equals the first row and the callers' loops do not run.
  return v <= 0 || list.top_row < 0 ? first : std::min(list.top_row + v, count);
}

void add_report(const ListView& list, const ListPaint& paint) {
  add_header(list, paint);
  for (int n = std::max(list.top_row, 0); n < end_of_shown_rows(list); ++n)
    add_report_row(list, paint, n);
}

void add_list(const ListView& list, const ListPaint& paint) {
  // Side of the square box before the text, centred in its row: 22 in a 30-pixel row leaves 4
  // above and below, 14 in a 20-pixel row leaves 3.
  const int s = list.view_mode == 2 ? 22 : 14;
  for (int n = std::max(list.top_row, 0); n < end_of_shown_rows(list); ++n) {
    const Rect row = row_rect(list, n);
    const int o = (row.height() - s) / 2;
    if (n == list.selected) add_fill(*paint.out, paint.selection, row);
    draw_panel(*paint.out, paint.style,
               Rect{list.x1 + 6, row.top + o, list.x1 + 6 + s, row.top + o + s});
    const int baseline = row.top + (ascent(paint.style) + row.height() - descent(paint.style)) / 2;
    // The box ends at x1 + 6 + s, so the text starts 6 pixels after it.
    add_label(paint, list.x1 + s + 12, baseline, first_cell(list.rows[to_size(n)]));
  }
}

void add_icon(const ListView& list, const ListPaint& paint, int i) {
  const Rect cell = row_rect(list, i);
  const int cx = cell.left;
  const int cy = cell.top;
  if (i == list.selected) add_fill(*paint.out, paint.selection, cell);
  // The 34-pixel box has 20 pixels on either side in the 74-pixel cell.
  draw_panel(*paint.out, paint.style, Rect{cx + 20, cy + 3, cx + 54, cy + 37});
  std::string label = first_cell(list.rows[to_size(i)]);
  // A limit of 68 leaves at least 3 pixels on each side of the cell. The width is measured again
  // below because shortening changes it.
  if (text_width(paint.style.font, label) > 68) label = shorten_cell(paint.style, label, 68);
  const int w = text_width(paint.style.font, label);
  // Top of the label's band, 3 pixels below the icon box. The cell ends at cy + 62, so the band is
  // 22 high; ascent 11 and descent 3 put the baseline at cy + 40 + 15.
  const int t = cy + 34 + 6;
  const int baseline =
      t + floor_div(cell.bottom - t + ascent(paint.style) - descent(paint.style), 2);
  add_label(paint, cx + floor_div(cell.width() - w, 2), baseline, label);
}

// There is no scrolling here: icons are laid out from the first row until one no longer fits.
void add_icon_grid(const ListView& list, const ListPaint& paint) {
  const int count = static_cast<int>(list.rows.size());
  for (int i = 0; i < count; ++i) {
    // Uses the full 66-pixel line pitch, not the 62-pixel cell, which agrees with
    // visible_row_count: a height of 136 shows two lines by either sum. Later icons never lie
    // higher, so the first that fails ends the loop.
    if (row_rect(list, i).top + 66 > list.y2) return;
    add_icon(list, paint, i);
  }
}

ListPaint list_paint(DrawList& out, const ListView& list) {
  ListPaint paint;
  paint.out = &out;
  paint.style = widget_style(list);
  paint.text_pixel = list.enabled ? paint.style.fg_pixel
                                  : rgb_pixel(list.display, list.screen, list.disabled_text_color);
  paint.selection = rgb_pixel(list.display, list.screen, list.selection_color);
  paint.grid = rgb_pixel(list.display, list.screen, list.grid_color);
  return paint;
}

}  // namespace

void record(const ListView& list, DrawList& out) {
  start_widget_drawing(out, list);
  // A hidden list still goes through start_widget_drawing but adds no shapes of its own.
  if (!list.visible) return;
  const ListPaint paint = list_paint(out, list);
  const int w = list.x2 - list.x1;
  const int h = list.y2 - list.y1;
  // The background is recorded first, since the frame and rows go on top of it.
  add_fill(out, rgb_pixel(list.display, list.screen, list.bg_color), widget_rect(list));
  add_outline(out, Pen{paint.style.outline_pixel, paint.style.border_width, false, 0}, list.x1,
              list.y1, w - 1, h - 1);
  // Any mode other than 3 and 0 is drawn as a list, in step with row_rect, which also treats such
  // modes as stacked rows without a header.
  if (list.view_mode == 3)
    add_report(list, paint);
  else if (list.view_mode == 0)
    add_icon_grid(list, paint);
  else
    add_list(list, paint);
}

void draw(ListView& list) {
  DrawList out;
  record(list, out);
  draw_recorded(list, out);
}
