// SPDX-License-Identifier: MIT
// List view drawing: background and frame, then the report, list or icon-grid layout.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

#include "toolkit/colors.h"
#include "toolkit/draw_pass.h"
#include "toolkit/settings.h"
#include "toolkit/shapes.h"
#include "toolkit/sizes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/list_view.h"
#include "toolkit/widgets/widget_redraw.h"

namespace {

// What every layout draws with: the resolved style for boxes, a copy with the text colour.
struct ListPaint {
  DrawPass* pass = nullptr;
  Style style;
  Style text_style;
  unsigned long selection = 0;
  unsigned long grid = 0;
};

int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int ascent(const Style& style) { return style.font ? style.font->ascent : 0; }
int descent(const Style& style) { return style.font ? style.font->descent : 0; }

void set_text_pen(const ListPaint& paint) {
  XSetFont(paint.pass->display, paint.pass->gc, paint.style.font->fid);
  XSetForeground(paint.pass->display, paint.pass->gc, paint.text_style.fg_pixel);
}

void draw_string(const ListPaint& paint, int x, int y, const std::string& text) {
  XDrawString(paint.pass->display, paint.pass->target, paint.pass->gc, x, y, text.data(),
              static_cast<int>(text.size()));
}

void draw_text(const ListPaint& paint, int x, int y, const std::string& text) {
  if (!paint.style.font || text.empty()) return;
  set_text_pen(paint);
  draw_string(paint, x, y, text);
}

void fill_selection(const ListPaint& paint, int x, int y, int w, int h) {
  XSetForeground(paint.pass->display, paint.pass->gc, paint.selection);
  XFillRectangle(paint.pass->display, paint.pass->target, paint.pass->gc, x, y,
                 static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void panel(const ListPaint& paint, int x1, int y1, int x2, int y2) {
  draw_panel(*paint.pass, paint.style, Rect{x1, y1, x2, y2});
}

const std::string& first_cell(const ListRow& row) {
  static const std::string none;
  return row.cells.empty() ? none : row.cells[0];
}

int header_baseline(const ListView& list, const ListPaint& paint) {
  return list.y1 + 1 + (list.header_height + ascent(paint.style) - descent(paint.style) - 1) / 2;
}

// The header's boxes go onto the list's fresh fill, inside its outline, before anything else
// but their own titles: where those are not in the way, the boxes are blended as one row.
bool draw_header_boxes_as_a_row(const ListView& list, const ListPaint& paint) {
  std::vector<Rect> boxes;
  std::vector<Rect> titles;
  int x = list.x1 + 2;
  for (const ListColumn& column : list.columns) {
    boxes.push_back(Rect{x, list.y1 + 1, x + column.width, list.y1 + list.header_height});
    if (paint.style.font)
      titles.push_back(
          text_ink(paint.style.font, x + 5, header_baseline(list, paint), column.title));
    x += column.width;
  }
  const int outline = std::max(paint.style.border_width, 1) + 1;
  return draw_panels_over_fill(*paint.pass, paint.style, boxes, grown(widget_rect(list), -outline),
                               rgb_pixel(list.display, list.screen, list.bg_color), titles);
}

void draw_header(const ListView& list, const ListPaint& paint) {
  const bool boxes_drawn = draw_header_boxes_as_a_row(list, paint);
  int x = list.x1 + 2;
  const int baseline = header_baseline(list, paint);
  for (const ListColumn& column : list.columns) {
    if (!boxes_drawn) panel(paint, x, list.y1 + 1, x + column.width, list.y1 + list.header_height);
    draw_text(paint, x + 5, baseline, column.title);
    x += column.width;
  }
}

void draw_cells(const ListView& list, const ListPaint& paint, const ListRow& row, int y) {
  int x = list.x1 + 2;
  int baseline = y + (list.row_height + ascent(paint.style) - descent(paint.style)) / 2;
  bool pen_set = false;  // nothing between the cells of a row changes font or colour
  for (std::size_t c = 0; c < row.cells.size() && c < list.columns.size(); ++c) {
    const std::string text = cell_text(paint.style, row.cells[c], list.columns[c].width);
    if (paint.style.font && !text.empty()) {
      if (!pen_set) set_text_pen(paint);
      pen_set = true;
      draw_string(paint, x + 5, baseline, text);
    }
    x += list.columns[c].width;
  }
}

void draw_report_row(const ListView& list, const ListPaint& paint, int n, int y) {
  if (n == list.selected)
    fill_selection(paint, list.x1 + 2, y, list.x2 - list.x1 - 4, list.row_height);
  XSetForeground(paint.pass->display, paint.pass->gc, paint.grid);
  XDrawLine(paint.pass->display, paint.pass->target, paint.pass->gc, list.x1 + 2,
            y + list.row_height, list.x2 - 2, y + list.row_height);
  draw_cells(list, paint, list.rows[to_size(n)], y);
}

bool draws_text(const ListPaint& paint, const std::string& text) {
  return paint.style.font && !text.empty();
}

bool header_draws_text(const ListView& list, const ListPaint& paint) {
  for (const ListColumn& column : list.columns)
    if (draws_text(paint, column.title)) return true;
  return false;
}

bool rows_draw_text(const ListView& list, const ListPaint& paint, int first, int end) {
  for (int n = first; n < end; ++n) {
    const ListRow& row = list.rows[to_size(n)];
    for (std::size_t c = 0; c < row.cells.size() && c < list.columns.size(); ++c)
      if (draws_text(paint, cell_text(paint.style, row.cells[c], list.columns[c].width)))
        return true;
  }
  return false;
}

// A pass repainting through a clip that misses the whole header would see none of it. In the
// flat look it is then left out, as long as the rows after it leave the GC as it would have:
// they set the colour (there is a row) and the font (one of them draws text, or the header
// draws none); the line width the header sets is the frame's.
bool header_outside_pass(const ListView& list, const ListPaint& paint, int first, int end) {
  const Region clip = paint.pass->clip;
  if (!clip || rounded_enabled() || first >= end) return false;
  const int top = report_header_top(list, paint.style);
  const int bottom = report_header_bottom(list, paint.style);
  const int left = list.x1 - 1 - std::max(paint.style.border_width, 1);
  if (XRectInRegion(clip, left, top, static_cast<unsigned>(32767 - left),
                    static_cast<unsigned>(bottom - top)) != RectangleOut)
    return false;
  return !header_draws_text(list, paint) || rows_draw_text(list, paint, first, end);
}

void draw_report(const ListView& list, const ListPaint& paint) {
  const int v = visible_row_count(list);
  const int count = static_cast<int>(list.rows.size());
  const int first = std::max(list.top_row, 0);
  const int end = v <= 0 || list.top_row < 0 ? first : std::min(list.top_row + v, count);
  if (!header_outside_pass(list, paint, first, end)) draw_header(list, paint);
  for (int n = first; n < end; ++n)
    draw_report_row(list, paint, n,
                    list.y1 + list.header_height + (n - list.top_row) * list.row_height + 2);
}

void draw_list(const ListView& list, const ListPaint& paint) {
  int h = list.view_mode == 2 ? 30 : 20;
  int s = list.view_mode == 2 ? 22 : 14;
  int o = (h - s) / 2;
  int v = visible_row_count(list);
  if (v <= 0 || list.top_row < 0) return;
  int count = static_cast<int>(list.rows.size());
  for (int k = 0; k < v && list.top_row + k < count; ++k) {
    int n = list.top_row + k;
    int y = list.y1 + 2 + k * h;
    if (n == list.selected) fill_selection(paint, list.x1 + 2, y, list.x2 - list.x1 - 4, h);
    panel(paint, list.x1 + 6, y + o, list.x1 + 6 + s, y + o + s);
    int baseline = y + (ascent(paint.style) + h - descent(paint.style)) / 2;
    draw_text(paint, list.x1 + s + 12, baseline, first_cell(list.rows[to_size(n)]));
  }
}

void draw_icon(const ListView& list, const ListPaint& paint, int i, int cx, int cy) {
  if (i == list.selected) fill_selection(paint, cx, cy, 74, 62);
  panel(paint, cx + 20, cy + 3, cx + 54, cy + 37);
  std::string label = first_cell(list.rows[to_size(i)]);
  if (text_width(paint.style.font, label) > 68) label = shorten_cell(paint.style, label, 68);
  int w = text_width(paint.style.font, label);
  int t = cy + 34 + 6;
  int baseline = t + floor_div((cy + 62) - t + ascent(paint.style) - descent(paint.style), 2);
  draw_text(paint, cx + floor_div(74 - w, 2), baseline, label);
}

// There is no scrolling here: icons are laid out from the first row until one no longer fits.
void draw_icon_grid(const ListView& list, const ListPaint& paint) {
  int per_line = icons_per_line(list);
  int count = static_cast<int>(list.rows.size());
  for (int i = 0; i < count; ++i) {
    int cx = list.x1 + (i % per_line) * 78 + 4;
    int cy = list.y1 + (i / per_line) * 66 + 4;
    if (cy + 66 > list.y2) return;
    draw_icon(list, paint, i, cx, cy);
  }
}

ListPaint list_paint(DrawPass& pass, const ListView& list) {
  ListPaint paint;
  paint.pass = &pass;
  paint.style = widget_style(list);
  paint.text_style = paint.style;
  if (!list.enabled) {
    paint.text_style.fg = list.disabled_text_color;
    paint.text_style.fg_pixel = rgb_pixel(list.display, list.screen, list.disabled_text_color);
  }
  paint.selection = rgb_pixel(list.display, list.screen, list.selection_color);
  paint.grid = rgb_pixel(list.display, list.screen, list.grid_color);
  return paint;
}

void draw_background_and_frame(const ListView& list, const ListPaint& paint) {
  int w = list.x2 - list.x1;
  int h = list.y2 - list.y1;
  XSetForeground(paint.pass->display, paint.pass->gc,
                 rgb_pixel(list.display, list.screen, list.bg_color));
  XFillRectangle(paint.pass->display, paint.pass->target, paint.pass->gc, list.x1, list.y1,
                 static_cast<unsigned>(w), static_cast<unsigned>(h));
  XSetForeground(paint.pass->display, paint.pass->gc, paint.style.outline_pixel);
  XGCValues values;
  values.line_width = paint.style.border_width;
  XChangeGC(paint.pass->display, paint.pass->gc, GCLineWidth, &values);
  XDrawRectangle(paint.pass->display, paint.pass->target, paint.pass->gc, list.x1, list.y1,
                 static_cast<unsigned>(w - 1), static_cast<unsigned>(h - 1));
}

}  // namespace

void draw(ListView& list) {
  if (!list.visible) return;
  DrawPass& pass = begin_widget_draw(list);
  ListPaint paint = list_paint(pass, list);
  draw_background_and_frame(list, paint);
  if (list.view_mode == 3)
    draw_report(list, paint);
  else if (list.view_mode == 0)
    draw_icon_grid(list, paint);
  else
    draw_list(list, paint);
  finish_widget_draw(pass);
}

// ---- What the redraw pass needs

static void put(SignatureWriter& out, const ListColumn& c) {
  put(out, c.title);
  put(out, c.width);
}

static void put(SignatureWriter& out, const ListRow& r) { put(out, r.cells); }

// In the report layout the rows come last, after the tail mark, with the fields only they are
// drawn with (selection, top row, row height, selection and grid colours).
SignatureChange record_signature(const ListView& list, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, list);
  put(out, list.view_mode);
  put(out, list.header_height);
  put(out, list.columns);
  put(out, list.bg_color);
  put(out, list.disabled_text_color);
  if (list.view_mode == 3) mark_tail(out);
  for (int v : {list.selected, list.top_row, list.row_height}) put(out, v);
  put(out, list.rows);
  put(out, list.selection_color);
  put(out, list.grid_color);
  return finish(out);
}

// The report's columns as drawn: the header boxes (their shadows too) and the cells, cut to
// their columns, may run past the right edge; a tall font's glyphs pass the header's top and
// the last row's bottom.
static Rect report_extent(const ListView& list, const Style& style, const BoxReach& reach) {
  int columns_right = list.x1 + 2;
  for (const ListColumn& column : list.columns) columns_right += column.width;
  Rect extent{list.x1 - reach.side, std::min(list.y1 - reach.up, report_header_top(list, style)),
              std::max(list.x2 + reach.side, columns_right + reach.side), list.y2};
  if (XFontStruct* font = style.font) {
    extent.right += std::max(0, font->max_bounds.rbearing - font->min_bounds.width);
    const int v = visible_row_count(list);
    const int count = static_cast<int>(list.rows.size());
    const int last = v <= 0 || list.top_row < 0 ? -1 : std::min(list.top_row + v, count) - 1;
    if (last >= std::max(list.top_row, 0)) {
      const int y = list.y1 + list.header_height + (last - list.top_row) * list.row_height + 2;
      const int baseline = y + (list.row_height + font->ascent - font->descent) / 2;
      extent.bottom = std::max(extent.bottom, baseline + font->max_bounds.descent);
    }
    extent.bottom = std::max(extent.bottom, report_header_bottom(list, style));
  }
  return extent;
}

// A list fills and outlines its own rectangle; below it only the outline's width passes its
// edge. Report columns are followed as drawn; the other layouts keep a margin of the font's
// height above and below, and may run on to the frame's right edge.
Rect paint_extent(const ListView& list, const Rect& frame) {
  if (!list.visible) return Rect{};
  const Style style = widget_style(list);
  const BoxReach reach = box_reach();
  const int outline = std::max(style.border_width, 1);
  if (list.view_mode == 3) {
    Rect extent = report_extent(list, style, reach);
    extent.bottom = std::max(extent.bottom, list.y2 + outline);
    return extent;
  }
  const int tall = style.font ? style.font->max_bounds.ascent + style.font->max_bounds.descent : 0;
  return Rect{list.x1 - reach.side, list.y1 - std::max(reach.up, tall), frame.right,
              list.y2 + std::max(outline, tall)};
}

// Its background is a flat fill in either look.
Rect opaque_cover(const ListView& list) {
  if (!list.visible || list.x2 <= list.x1 || list.y2 <= list.y1) return Rect{};
  return widget_rect(list);
}

// A change of rows alone repaints nothing above the topmost pixel a row can reach, nor left of
// the leftmost: the header stays as it is (and the draw leaves it out of a pass whose clip misses
// it), and so do the outline and the shadow beside the rows, over which the header's shadow in
// the rounded look could only be blended by reading the frame back.
RectList tail_extent(const ListView& list, const Rect& extent) {
  const Style style = widget_style(list);
  Rect below = extent;
  below.top = std::max(below.top, report_rows_top(list, style));
  below.left = std::max(below.left, report_rows_left(list, style));
  RectList rows;
  add(rows, below);
  return rows;
}
