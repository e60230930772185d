// SPDX-License-Identifier: MIT
// List view behaviour: demo content, columns, hit tests, selection keys, scrolling and double
// clicks.
#include "toolkit/widgets/list_view.h"

#include <X11/keysym.h>

#include <algorithm>

#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/text.h"

namespace {

// Places a list view's rows, finds the row under a point, and changes the selection and top row on
// presses, arrow keys and scrolling. row_rect gives the geometry, and the hit tests work backwards
// from it, so the two must change together. view_mode splits the work in two: an icon grid laid
// out from row 0, and stacked rows counted from top_row. press and key update `selected` first and
// then call on_selection_changed. The last functions cut cell text to the width of its column.
constexpr int icon_cell_width = 78;
constexpr int icon_cell_height = 66;

bool is_icon_grid(const ListView& list) { return list.view_mode == 0; }
bool is_report(const ListView& list) { return list.view_mode == 3; }

int icon_at(const ListView& list, int x, int y) {
  const Rect first = row_rect(list, 0);
  // Cells repeat every 78 pixels but are 74 wide, and the gap counts with the cell on its left.
  // Division truncates toward zero, so the 4-pixel margin before the first cell counts as column
  // 0.
  int column = (x - first.left) / icon_cell_width;
  int line = (y - first.top) / icon_cell_height;
  int per_line = icons_per_line(list);
  // Rejects the strip right of the last whole cell. A width of 200 holds 2 per line, and a point
  // 170 pixels in gives column 2, which would otherwise be taken for the next line's first icon.
  if (column < 0 || line < 0 || column >= per_line) return -1;
  return line * per_line + column;
}

int listed_row_at(const ListView& list, int y) {
  int pitch = row_pitch(list);
  if (pitch <= 0) return -1;
  if (is_report(list) && y < list.y1 + rows_top_offset(list)) return -1;  // the header only focuses
  // With top_row 5 and a pitch of 18, a point 40 pixels below the top row's upper edge gives 40 /
  // 18 = 2, so row 7. The result may lie past the last row; row_at checks that.
  return (y - row_rect(list, list.top_row).top) / pitch + list.top_row;
}

void notify_selection(ListView& list) {
  if (list.on_selection_changed) list.on_selection_changed();
}

void scroll_to_selected(ListView& list) {
  int v = visible_row_count(list);
  if (list.selected < list.top_row) list.top_row = list.selected;
  // Moves just far enough to make the selection the last row shown: with 5 visible rows and row 7
  // selected, top_row becomes 3.
  if (list.selected >= list.top_row + v) list.top_row = list.selected - v + 1;
}

bool is_arrow(KeySym keysym) {
  return keysym == XK_Left || keysym == XK_Up || keysym == XK_Right || keysym == XK_Down;
}

}  // namespace

ListView::ListView(Display* dpy, int scr, Window win, GC graphics, DisplayContext* toolkit, int x,
                   int y, int width, int height) {
  init_widget_base(*this, dpy, scr, win, graphics, toolkit, x, y, width, height, "TListView",
                   "TListView");
  // Without a theme the header's default colours stay. selection_color keeps its default either
  // way.
  if (current_theme) {
    bg_color = theme_color(*current_theme, ThemeRole::background);
    grid_color = theme_color(*current_theme, ThemeRole::border);
    disabled_text_color = theme_color(*current_theme, ThemeRole::muted);
  }
  columns = {{"Name", 130}, {"Size", 70}, {"Type", 110}};
  rows = {{{"alpha.txt", "12 KB", "Text file"}}, {{"beta.png", "340 KB", "PNG image"}},
          {{"gamma.cpp", "8 KB", "C++ source"}}, {{"delta.zip", "1.2 MB", "Archive"}},
          {{"epsilon", "-", "Folder"}},          {{"zeta.dat", "96 KB", "Data file"}}};
}

void add_column(ListView& list, const std::string& title, int width) {
  list.columns.push_back({title, width});
}

int icons_per_line(const ListView& list) {
  // The minimum of 1 matters because row_rect divides by this count, even when the widget is
  // narrower than one cell.
  return std::max((list.x2 - list.x1) / icon_cell_width, 1);
}

int row_pitch(const ListView& list) {
  if (is_report(list)) return list.row_height;
  return list.view_mode == 2 ? 30 : 20;
}

int rows_top_offset(const ListView& list) { return is_report(list) ? list.header_height : 0; }

int visible_row_count(const ListView& list) {
  int height = list.y2 - list.y1;
  if (is_icon_grid(list))
    return std::max((height - 4) / icon_cell_height, 0) * icons_per_line(list);
  int pitch = row_pitch(list);
  if (pitch <= 0) return 0;  // a zero row height would divide by zero
  // Only whole rows count. The 4 is two pixels above and two below the rows: a height of 124 with
  // a 20-pixel header and 18-pixel rows gives 100 / 18 = 5.
  return (height - rows_top_offset(list) - 4) / pitch;
}

Rect row_rect(const ListView& list, int n) {
  if (is_icon_grid(list)) {
    const int per_line = icons_per_line(list);
    return rect_at(list.x1 + (n % per_line) * icon_cell_width + 4,
                   list.y1 + (n / per_line) * icon_cell_height + 4, icon_cell_width - 4,
                   icon_cell_height - 4);
  }
  const int pitch = row_pitch(list);
  return rect_at(list.x1 + 2, list.y1 + rows_top_offset(list) + (n - list.top_row) * pitch + 2,
                 list.x2 - list.x1 - 4, pitch);
}

int row_at(const ListView& list, int x, int y) {
  if (x < list.x1 || x > list.x2 || y < list.y1 || y > list.y2) return -1;
  int n = is_icon_grid(list) ? icon_at(list, x, y) : listed_row_at(list, y);
  // The layout helpers know nothing of the row count, so points below the last row, and hits in an
  // empty list, are turned away here.
  if (n < 0 || n >= static_cast<int>(list.rows.size())) return -1;
  return n;
}

int header_column_at(const ListView& list, int x, int y) {
  if (!is_report(list) || y < list.y1 || y >= list.y1 + list.header_height) return -1;
  // Starts and advances as the header drawing does, so a hit matches the box on screen. A shared
  // edge belongs to the column on its right.
  int left = list.x1 + 2;
  for (std::size_t c = 0; c < list.columns.size(); ++c) {
    const int right = left + list.columns[c].width;
    if (x >= left && x < right) return static_cast<int>(c);
    left = right;
  }
  return -1;
}

bool is_double_click(ClickMemory& clicks, int row, unsigned long time) {
  // The row >= 0 test keeps a press on no row from matching the -1 of an empty memory. A time
  // earlier than the remembered one wraps to a huge unsigned difference and fails the limit.
  const bool ends_one = row >= 0 && row == clicks.row && time - clicks.time <= double_click_ms;
  // Three quick presses on one row return false, true, false, because the second empties the
  // memory.
  clicks = ends_one ? ClickMemory{} : ClickMemory{time, row};
  return ends_one;
}

bool press(ListView& list, int x, int y, int pointer_button) {
  if (!takes_press(list, x, y) || pointer_button != 1) return false;
  // Focus is taken even when the press hits the header or empty space; only a hit on a row changes
  // the selection.
  list.has_focus = true;
  int n = row_at(list, x, y);
  if (n >= 0) {
    list.selected = n;
    notify_selection(list);
  }
  return true;
}

bool key(ListView& list, KeySym keysym) {
  if (!list.has_focus || !list.enabled || list.rows.empty() || !is_arrow(keysym)) return false;
  int last = static_cast<int>(list.rows.size()) - 1;
  bool vertical = keysym == XK_Up || keysym == XK_Down;
  // In the grid, Up and Down move by a whole line. The result is clamped, not refused: with 6 rows
  // and 3 per line, Down from row 4 lands on row 5.
  int step = is_icon_grid(list) && vertical ? icons_per_line(list) : 1;
  if (keysym == XK_Left || keysym == XK_Up)
    list.selected = std::max(list.selected - step, 0);
  else
    list.selected = std::min(list.selected + step, last);
  // Scrolling comes before the callback, so the callback sees the final top_row. It is called even
  // if the clamp left the selection where it was.
  if (!is_icon_grid(list)) scroll_to_selected(list);
  notify_selection(list);
  return true;
}

void scroll_rows(ListView& list, int rows) {
  if (is_icon_grid(list)) return;
  // When all rows fit the difference is negative; the floor of 0 keeps the clamp's bounds in
  // order.
  const int last_top = std::max(static_cast<int>(list.rows.size()) - visible_row_count(list), 0);
  list.top_row = std::clamp(list.top_row + rows, 0, last_top);
}

// No glyph advances further than the font's widest, so a short text fits without measuring.
static bool surely_fits(const XFontStruct* font, const std::string& text, int room) {
  // A negative widest advance would make the product below negative and pass any text as fitting.
  if (!font || font->max_bounds.width < 0) return false;
  return static_cast<long>(text.size()) * font->max_bounds.width <= room;
}

static bool fits(const Style& style, const std::string& text, int room) {
  return surely_fits(style.font, text, room) || text_width(style.font, text) <= room;
}

std::string shorten_cell(const Style& style, const std::string& text, int room) {
  if (fits(style, text, room)) return text;
  std::string prefix = text;
  // Drops one byte at a time and measures with the suffix, so the longest prefix that fits wins.
  // If not even ".." fits, it is returned all the same.
  while (!prefix.empty()) {
    prefix.pop_back();
    if (text_width(style.font, prefix + "..") <= room) return prefix + "..";
  }
  return "..";
}

std::string_view shown_cell(const Style& style, const std::string& text, int column_width,
                            std::string& shortened) {
  const int room = column_width - 8;
  if (room <= 7) return {};
  if (fits(style, text, room)) return text;
  shortened = shorten_cell(style, text, room);
  // The view points into `text` or `shortened`, so both must outlive it unchanged.
  return shortened;
}

std::string cell_text(const Style& style, const std::string& text, int column_width) {
  std::string shortened;
  return std::string(shown_cell(style, text, column_width, shortened));
}
