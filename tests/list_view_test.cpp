// SPDX-License-Identifier: MIT
// List view behaviour without a display: hit tests, selection keys, scrolling and the cell
// shortening, with the 8-pixel-per-character measurement of a style without a font.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "toolkit/display_context.h"
#include "toolkit/style.h"
#include "toolkit/widgets/list_view.h"

namespace {

// The program's sample list rectangle: 20, 300, 920 x 230.
ListView list_with_rows(DisplayContext& context, int mode, int count) {
  // Null display and zero window and screen are enough because these tests never draw. The context
  // has no styles, so text is measured by the fallback. The corners become 20, 300 and 940, 530.
  ListView list(nullptr, 0, 0, nullptr, &context, 20, 300, 920, 230);
  list.view_mode = mode;
  // The constructor fills in demo rows and columns. Only the rows are replaced, so the header
  // tests can still count on the three demo columns.
  list.rows.clear();
  for (int i = 0; i < count; ++i) list.rows.push_back({{std::to_string(i)}});
  return list;
}

TEST(ListViewLayout, VisibleRowsPerLayout) {
  DisplayContext context;
  // Rows of 20 pixels fit 230 / 20 = 11 times, and the 30-pixel rows of mode 2 fit 7 times. Mode 0
  // shows three lines of 11 icons. Mode 5 counts like a plain list.
  struct Case {
    int mode;
    int rows;
  } cases[] = {{3, 11}, {1, 11}, {2, 7}, {5, 11}, {0, 3 * 11}};
  for (const Case& c : cases) {
    // An empty list will do, because the count depends on the rectangle and the layout and not on
    // the rows present.
    ListView list = list_with_rows(context, c.mode, 0);
    EXPECT_EQ(visible_row_count(list), c.rows) << "mode " << c.mode;
  }
}

TEST(ListViewLayout, IconGridColumnsFollowTheWidth) {
  DisplayContext context;
  ListView list = list_with_rows(context, 0, 0);
  EXPECT_EQ(icons_per_line(list), 11);
  // 50 pixels are less than one icon cell, and the result still has to be 1 so that a line is
  // never empty.
  list.x2 = list.x1 + 50;
  EXPECT_EQ(icons_per_line(list), 1);
}

TEST(ListViewHit, RowAtEachLayout) {
  DisplayContext context;
  // In mode 3 the header takes 300 to 319 and row 0 starts at 320. Mode 1 has no header and starts
  // at 302. The scroll position is added to the row on screen: y 340 with top 3 gives 1 + 3 = 4,
  // and with top 39 gives 40, which is past the 40 rows. Icon cells are 78 wide from x 24, so x
  // 102 is column 1 and 24 + 11 * 78 = 882 is past the last. The icon grid ignores top_row.
  struct Case {
    int mode;
    int top_row;
    int x;
    int y;
    int row;
  } cases[] = {
      {3, 0, 30, 310, -1},  // header
      {3, 0, 30, 320, 0},   {3, 0, 30, 339, 0},   {3, 0, 30, 340, 1},  {3, 3, 30, 340, 4},
      {3, 0, 30, 530, 11},  {3, 39, 30, 340, -1}, {1, 0, 30, 302, 0},  {1, 0, 30, 321, 0},
      {1, 0, 30, 322, 1},   {1, 2, 30, 322, 3},   {2, 0, 30, 332, 1},  {7, 0, 30, 322, 1},
      {0, 0, 24, 304, 0},   {0, 0, 102, 304, 1},  {0, 0, 24, 370, 11}, {0, 5, 24, 370, 11},
      {0, 0, 882, 304, -1},                       // past the last whole column
      {3, 0, 10, 340, -1},  {3, 0, 30, 531, -1},  // outside the widget
  };
  for (const Case& c : cases) {
    ListView list = list_with_rows(context, c.mode, 40);
    list.top_row = c.top_row;
    EXPECT_EQ(row_at(list, c.x, c.y), c.row)
        << "mode " << c.mode << " top " << c.top_row << " at " << c.x << "," << c.y;
  }
}

TEST(ListViewHit, HeaderColumnAtPoint) {
  DisplayContext context;
  ListView list = list_with_rows(context, 3, 5);  // the demo columns: 130, 70, 110 from x 22
  // The column edges fall at 22, 22 + 130 = 152, 152 + 70 = 222 and 222 + 110 = 332. A pixel on an
  // edge belongs to the column on its right, so 151 is column 0 and 152 is column 1.
  struct Case {
    int mode;
    int x;
    int y;
    int column;
  } cases[] = {
      {3, 22, 300, 0},   {3, 151, 319, 0},  {3, 152, 310, 1},  {3, 221, 310, 1},
      {3, 222, 310, 2},  {3, 331, 310, 2},  {3, 332, 310, -1},  // right of the last column
      {3, 21, 310, -1},  {3, 100, 320, -1},                     // left of the first; a row
      {3, 100, 299, -1}, {1, 100, 310, -1},                     // above; no header in a list
  };
  for (const Case& c : cases) {
    list.view_mode = c.mode;
    EXPECT_EQ(header_column_at(list, c.x, c.y), c.column)
        << "mode " << c.mode << " at " << c.x << "," << c.y;
  }
}

TEST(ListViewScroll, WheelRowsStayWithinTheList) {
  DisplayContext context;
  ListView list = list_with_rows(context, 3, 40);  // 11 rows shown: the top goes up to 29
  // The limit is 40 - 11 = 29, so 27 + 3 stops there and 2 - 3 stops at 0. The last case starts
  // beyond the limit, and even a step back by one is pulled in to 29.
  struct Case {
    int top;
    int rows;
    int expected;
  } cases[] = {{0, 3, 3}, {27, 3, 29}, {2, -3, 0}, {29, 1, 29}, {40, -1, 29}};
  for (const Case& c : cases) {
    list.top_row = c.top;
    scroll_rows(list, c.rows);
    EXPECT_EQ(list.top_row, c.expected) << c.top << " by " << c.rows;
  }
  ListView short_list = list_with_rows(context, 3, 5);
  // Five rows fit on the screen, so the upper limit 5 - 11 is negative and must not become the new
  // top.
  scroll_rows(short_list, 3);
  EXPECT_EQ(short_list.top_row, 0);
}

TEST(ListViewPress, DoubleClickIsTwoPressesOnOneRowInTime) {
  // The time limit is 400 ms inclusive: 1400 - 1000 still counts and 1401 - 1000 does not. Server
  // times are unsigned, so a clock that went back must not be judged by a plain difference, which
  // would wrap.
  struct Case {
    std::vector<std::pair<int, unsigned long>> presses;  // row, server time
    std::vector<bool> doubles;
  } cases[] = {
      {{{3, 1000}, {3, 1400}}, {false, true}},
      {{{3, 1000}, {3, 1401}}, {false, false}},
      {{{3, 1000}, {4, 1100}}, {false, false}},
      {{{3, 1000}, {3, 1100}, {3, 1200}}, {false, true, false}},  // a third press starts anew
      {{{-1, 1000}, {-1, 1100}}, {false, false}},                 // no row under either
      {{{3, 5000}, {3, 1000}}, {false, false}},                   // the clock went back
  };
  for (const Case& c : cases) {
    // Carries the previous press from call to call, so each case starts with a new one and feeds
    // its presses in order.
    ClickMemory clicks;
    std::vector<bool> doubles;
    for (const auto& [row, time] : c.presses) doubles.push_back(is_double_click(clicks, row, time));
    EXPECT_EQ(doubles, c.doubles) << ::testing::PrintToString(c.presses);
  }
}

TEST(ListViewPress, RowPressSelectsAndTellsTheOwner) {
  DisplayContext context;
  ListView list = list_with_rows(context, 3, 20);
  int calls = 0;
  list.on_selection_changed = [&calls] { ++calls; };
  // y 340 is the first pixel line of row 1, just below the header and row 0. The return value says
  // that the press was consumed.
  EXPECT_TRUE(press(list, 100, 340, 1));
  EXPECT_TRUE(list.has_focus);
  EXPECT_EQ(list.selected, 1);
  EXPECT_EQ(calls, 1);
}

TEST(ListViewPress, HeaderClickOnlyFocuses) {
  DisplayContext context;
  ListView list = list_with_rows(context, 3, 20);
  // A selection other than the initial 0 makes a change or a reset by the header press visible.
  list.selected = 4;
  int calls = 0;
  list.on_selection_changed = [&calls] { ++calls; };
  EXPECT_TRUE(press(list, 100, 305, 1));
  EXPECT_TRUE(list.has_focus);
  EXPECT_EQ(list.selected, 4);
  EXPECT_EQ(calls, 0);
}

TEST(ListViewPress, PressBelowTheLastRowIsConsumedWithoutSelecting) {
  DisplayContext context;
  ListView list = list_with_rows(context, 3, 2);
  // Two rows end at y 359, so 500 is inside the widget but on no row. The selection keeps its
  // initial 0.
  EXPECT_TRUE(press(list, 100, 500, 1));
  EXPECT_EQ(list.selected, 0);
}

TEST(ListViewPress, RefusedWhenHiddenDisabledOutsideOrNotButtonOne) {
  DisplayContext context;
  // Each case breaks one condition, and the point 100, 340 would otherwise select row 1. Column 10
  // is left of the widget, and X reports the wheel as button 4.
  struct Case {
    bool visible;
    bool enabled;
    int x;
    int y;
    int button;
  } cases[] = {{false, true, 100, 340, 1},
               {true, false, 100, 340, 1},
               {true, true, 10, 340, 1},
               {true, true, 100, 340, 3},
               {true, true, 100, 340, 4}};
  for (const Case& c : cases) {
    ListView list = list_with_rows(context, 3, 20);
    list.visible = c.visible;
    list.enabled = c.enabled;
    EXPECT_FALSE(press(list, c.x, c.y, c.button));
    EXPECT_FALSE(list.has_focus);
    EXPECT_EQ(list.selected, 0);
  }
}

TEST(ListViewKeys, DownPastTheLastVisibleRowScrolls) {
  DisplayContext context;
  ListView list = list_with_rows(context, 3, 30);
  list.has_focus = true;
  // Row 10 is the last of the 11 visible rows. Row 11 becomes visible with the top at 11 - 11 + 1
  // = 1.
  list.selected = 10;
  EXPECT_TRUE(key(list, XK_Down));
  EXPECT_EQ(list.selected, 11);
  EXPECT_EQ(list.top_row, 1);
}

TEST(ListViewKeys, UpAboveTheTopRowScrollsBack) {
  DisplayContext context;
  ListView list = list_with_rows(context, 1, 30);
  list.has_focus = true;
  // The selection sits on the top row, so one step up has to move the top along with it.
  list.top_row = 5;
  list.selected = 5;
  EXPECT_TRUE(key(list, XK_Up));
  EXPECT_EQ(list.selected, 4);
  EXPECT_EQ(list.top_row, 4);
}

TEST(ListViewKeys, IconGridMovesByALineVertically) {
  DisplayContext context;
  ListView list = list_with_rows(context, 0, 30);
  list.has_focus = true;
  EXPECT_TRUE(key(list, XK_Down));
  EXPECT_EQ(list.selected, 11);
  EXPECT_TRUE(key(list, XK_Right));
  EXPECT_EQ(list.selected, 12);
  // The first Down goes from 12 to 23. The second would reach 34 and stops at the last row, 29,
  // from where Up goes back a full line to 18.
  EXPECT_TRUE(key(list, XK_Down));
  EXPECT_TRUE(key(list, XK_Down));
  EXPECT_EQ(list.selected, 29);
  EXPECT_TRUE(key(list, XK_Up));
  EXPECT_EQ(list.selected, 18);
  EXPECT_TRUE(key(list, XK_Left));
  EXPECT_EQ(list.selected, 17);
  EXPECT_EQ(list.top_row, 0);
}

TEST(ListViewKeys, ArrowFromNoSelectionSelectsTheFirstRow) {
  DisplayContext context;
  for (int mode : {1, 2, 3}) {
    // The element type is spelled out because the XK_ names are plain integer macros, while key()
    // is tested with KeySym values.
    for (KeySym arrow : std::initializer_list<KeySym>{XK_Left, XK_Up, XK_Right, XK_Down}) {
      ListView list = list_with_rows(context, mode, 30);
      list.has_focus = true;
      // From -1 the forward keys step to 0. The backward keys would reach -2 and are held at 0, so
      // all four give the same row.
      list.selected = -1;
      EXPECT_TRUE(key(list, arrow));
      EXPECT_EQ(list.selected, 0) << "mode " << mode << " key " << arrow;
      EXPECT_EQ(list.top_row, 0);
    }
  }
}

TEST(ListViewKeys, IconGridFromNoSelectionStepsByTheKeysStride) {
  DisplayContext context;
  // Down adds a whole line, -1 + 11 = 10, while Right adds one and gives 0. Left and Up stop at 0.
  struct Case {
    KeySym arrow;
    int selected;
  } cases[] = {{XK_Left, 0}, {XK_Up, 0}, {XK_Right, 0}, {XK_Down, 10}};
  for (const Case& c : cases) {
    ListView list = list_with_rows(context, 0, 30);
    list.has_focus = true;
    list.selected = -1;
    EXPECT_TRUE(key(list, c.arrow));
    EXPECT_EQ(list.selected, c.selected) << c.arrow;
  }
}

TEST(ListViewKeys, StaleSelectionPastTheEnd) {
  DisplayContext context;
  // Forward keys stop at the last row, so 40 ends at 29. Backward keys subtract one and are
  // limited only at the lower end, so 40 becomes 39.
  struct Case {
    KeySym arrow;
    int selected;
  } cases[] = {{XK_Right, 29}, {XK_Down, 29}, {XK_Left, 39}, {XK_Up, 39}};
  for (const Case& c : cases) {
    ListView list = list_with_rows(context, 3, 30);
    list.has_focus = true;
    list.selected = 40;
    EXPECT_TRUE(key(list, c.arrow));
    EXPECT_EQ(list.selected, c.selected) << c.arrow;
  }
}

TEST(ListViewKeys, OwnerIsToldEvenWhenNothingMoved) {
  DisplayContext context;
  ListView list = list_with_rows(context, 3, 3);
  list.has_focus = true;
  int calls = 0;
  list.on_selection_changed = [&calls] { ++calls; };
  // Row 0 is already selected, so nothing moves, yet the callback fires. An owner must cope with
  // being told about an unchanged selection.
  EXPECT_TRUE(key(list, XK_Up));
  EXPECT_EQ(list.selected, 0);
  EXPECT_EQ(calls, 1);
}

TEST(ListViewKeys, NotTakenWithoutFocusRowsOrWhenDisabled) {
  DisplayContext context;
  // Each refusal has its own list so that only one condition is missing at a time. The last list
  // meets them all and shows that Return and Home are left to others.
  ListView unfocused = list_with_rows(context, 3, 5);
  EXPECT_FALSE(key(unfocused, XK_Down));
  ListView empty = list_with_rows(context, 3, 0);
  empty.has_focus = true;
  EXPECT_FALSE(key(empty, XK_Down));
  ListView disabled = list_with_rows(context, 3, 5);
  disabled.has_focus = true;
  disabled.enabled = false;
  EXPECT_FALSE(key(disabled, XK_Down));
  ListView focused = list_with_rows(context, 3, 5);
  focused.has_focus = true;
  EXPECT_FALSE(key(focused, XK_Return));
  EXPECT_FALSE(key(focused, XK_Home));
  EXPECT_EQ(focused.selected, 0);
}

TEST(ListViewCells, ShorteningWithTheFallbackMeasure) {
  Style no_font;
  // A cell has its column width less 8 pixels for text, so width 70 leaves 62. Width 15 leaves 7
  // and shows nothing, while width 16 leaves 8 and shows the dots even though they measure 16.
  struct Case {
    const char* text;
    int column_width;
    const char* shown;
  } cases[] = {
      {"12345678901234567890", 70, "12345.."},
      {"1234567", 70, "1234567"},   // 56 px fits in 62
      {"12345678", 70, "12345.."},  // 64 px does not fit, 5 + ".." = 56 does
      {"abc", 15, ""},
      {"abcdef", 16, ".."},  // room 8: no prefix fits, the dots alone
      {"", 70, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cell_text(no_font, c.text, c.column_width), c.shown)
        << c.text << " in " << c.column_width;
}

TEST(ListViewCells, ShortenKeepsTheLongestFittingPrefix) {
  // shorten_cell gets the room itself with no padding taken off: eight characters use 64 of 68,
  // nine fill 72 exactly, and 10 leaves only the dots.
  Style no_font;
  EXPECT_EQ(shorten_cell(no_font, "abcdefghij", 68), "abcdef..");
  EXPECT_EQ(shorten_cell(no_font, "abcdefghi", 72), "abcdefghi");
  EXPECT_EQ(shorten_cell(no_font, "abc", 10), "..");
}

TEST(ListViewDemo, ConstructorContent) {
  DisplayContext context;
  ListView list(nullptr, 0, 0, nullptr, &context, 0, 0, 400, 200);
  // A fatal check, because the lines after it index into the vector.
  ASSERT_EQ(list.columns.size(), 3u);
  EXPECT_EQ(list.columns[1].title, "Size");
  EXPECT_EQ(list.columns[1].width, 70);
  ASSERT_EQ(list.rows.size(), 6u);
  EXPECT_EQ(list.rows[2].cells[2], "C++ source");
  // New columns go to the end, after the three demo ones.
  add_column(list, "Extra", 40);
  EXPECT_EQ(list.columns.back().title, "Extra");
  EXPECT_EQ(list.class_name, "TListView");
}

}  // namespace
