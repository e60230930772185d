// SPDX-License-Identifier: MIT
// Rows of text cells in an icon grid, a list with small or large rows, or a report with headers.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/rgb.h"
#include "toolkit/widget_base.h"

struct Style;

struct ListColumn {
  std::string title;
  int width = 0;
};

// Cell c belongs to column c; a row may have fewer or more cells than there are columns.
struct ListRow {
  std::vector<std::string> cells;
};

struct ListView : WidgetBase {
  int view_mode = 3;  // 0 icon grid, 1 list of 20-px rows, 2 list of 30-px rows, 3 report
  std::vector<ListColumn> columns;
  std::vector<ListRow> rows;
  int selected = 0;  // a value naming no row highlights nothing
  int top_row = 0;
  int header_height = 20;
  int row_height = 18;  // must stay positive
  Rgb bg_color{255, 255, 255};
  Rgb selection_color{180, 205, 240};
  Rgb grid_color{215, 215, 215};
  Rgb disabled_text_color{140, 140, 140};
  std::function<void()> on_selection_changed;

  ListView(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x,
           int y, int width, int height);
};

void add_column(ListView& list, const std::string& title, int width);

bool press(ListView& list, int x, int y, int pointer_button);
bool key(ListView& list, KeySym keysym);
// In the list and report layouts: the top row moved by `rows` (up when negative), no further
// than the first row or than where the last one shows at the bottom.
void scroll_rows(ListView& list, int rows);

// The row a point falls on, or -1; and the number of rows the layout shows (in the icon grid,
// the icons that fit).
int row_at(const ListView& list, int x, int y);

// In the report layout, the column whose header box a point falls on; -1 elsewhere.
int header_column_at(const ListView& list, int x, int y);

// The press before, for telling a double click: two presses of button 1 on one row, the second
// within double_click_ms of the first by the X server's clock.
struct ClickMemory {
  unsigned long time = 0;
  int row = -1;
};
constexpr unsigned long double_click_ms = 400;

// Whether a press on `row` at `time` ends a double click; a press that does is not the first
// of another.
bool is_double_click(ClickMemory& clicks, int row, unsigned long time);

// Where row n lies in the current layout, as drawn and as hit: in the report and list layouts
// the band it fills when selected (rows count from `top_row`), in the icon grid its cell.
Rect row_rect(const ListView& list, int n);
int visible_row_count(const ListView& list);

// Layout metrics: icon-grid columns per line (at least 1); in the list and report layouts the
// row pitch and the header room above the rows (0 without a header).
int icons_per_line(const ListView& list);
int row_pitch(const ListView& list);
int rows_top_offset(const ListView& list);

// A cell text shortened to `room` pixels with a ".." suffix.
std::string shorten_cell(const Style& style, const std::string& text, int room);
// What a report cell in a column this wide shows: nothing when the room is 7 pixels or less.
std::string cell_text(const Style& style, const std::string& text, int column_width);
// The same without a copy where the text fits whole: the text itself, else `shortened`, which
// it fills.
std::string_view shown_cell(const Style& style, const std::string& text, int column_width,
                            std::string& shortened);

// Records the background, frame and the layout's rows; draw replays them where the list draws.
struct DrawList;
void record(const ListView& list, DrawList& list_drawing);
void draw(ListView& list);
