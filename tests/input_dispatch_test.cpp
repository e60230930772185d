// SPDX-License-Identifier: MIT
// The pointer-to-caret mapping of the entry and the main window's layout, both without a
// display: no styles means no font, so every character measures 8 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <tuple>

#include "app/input_dispatch.h"
#include "app/main_widgets.h"
#include "app/main_window.h"
#include "frame/frame_state.h"
#include "frame/theme_catalogue.h"
#include "pressure/sample_history.h"
#include "pressure/series.h"
#include "pressure/sources/prometheus_watch.h"
#include "toolkit/display_context.h"
#include "toolkit/settings.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

namespace {

// An entry at x 100..200 whose text starts at 108 (the flat look's 8-pixel pad).
struct CaretCase {
  const char* text;
  // 0 is left, 1 centred and 2 right-aligned.
  int alignment;
  // Pixels by which the text is shifted to the left, so a scroll of 8 puts the second caret
  // position where the first one was.
  int scroll_x;
  int pointer_x;
  int expected;
};

TEST(NearestCaretIndex, PicksTheClosestCaretPositionWithTiesToTheSmallerIndex) {
  // The expected numbers rely on the 8-pixel pad of the flat look. With rounded corners on they
  // would not apply, so the test stops here.
  ASSERT_FALSE(rounded_enabled());
  const CaretCase cases[] = {
      {"", 0, 0, 150, 0},        // empty text
      {"", 0, 0, 10, 0},
      {"abcd", 0, 0, 50, 0},     // left of the text
      {"abcd", 0, 0, 108, 0},
      {"abcd", 0, 0, 111, 0},
      {"abcd", 0, 0, 112, 0},    // tie between 0 and 1 keeps 0
      {"abcd", 0, 0, 113, 1},
      {"abcd", 0, 0, 120, 1},    // tie between 1 and 2 keeps 1
      {"abcd", 0, 0, 121, 2},
      {"abcd", 0, 0, 140, 4},
      {"abcd", 0, 0, 199, 4},    // right of the text: the end
      {"abcd", 0, 8, 108, 1},    // scrolled by one character
      {"abcd", 0, 16, 111, 2},
      {"abcd", 1, 0, 134, 0},    // centred: free 84 - 32 = 52, origin 134
      {"abcd", 1, 0, 142, 1},
      {"abcd", 1, 0, 150, 2},
      {"abcd", 2, 0, 160, 0},    // right-aligned: origin 160
      {"abcd", 2, 0, 192, 4},
      {"abcd", 2, 0, 176, 2},
  };
  DisplayContext context;  // no styles: the 8-pixel fallback
  // With "abcd" left-aligned the caret positions are 108, 116, 124, 132 and 140. Pointer 121 is 5
  // from 116 and 3 from 124, which gives 2. Scrolled by 16 they start at 92, so pointer 111 is
  // nearest to 108, again index 2. Right-aligned, the 52 free pixels all go before the text: 108 +
  // 52 = 160.
  for (const CaretCase& c : cases) {
    Entry entry(nullptr, 0, 0, nullptr, &context, 100, 10, 100, 30);
    entry.text = c.text;
    entry.alignment = c.alignment;
    entry.scroll_x = c.scroll_x;
    EXPECT_EQ(nearest_caret_index(entry, c.pointer_x), c.expected)
        << '"' << c.text << "\" alignment " << c.alignment << " scroll " << c.scroll_x << " x "
        << c.pointer_x;
  }
}

// Two corners, not a corner and a size, unlike the widget constructors, which take width and
// height.
struct Rect {
  int x1, y1, x2, y2;
};

Rect rect_of(const WidgetBase& w) { return {w.x1, w.y1, w.x2, w.y2}; }

void expect_rect(const WidgetBase* w, Rect r, const char* name) {
  // A failed ASSERT returns from this helper only and the caller carries on, so a caller that uses
  // the pointer afterwards must check it for null itself.
  ASSERT_NE(w, nullptr) << name;
  Rect got = rect_of(*w);
  EXPECT_EQ(got.x1, r.x1) << name;
  EXPECT_EQ(got.y1, r.y1) << name;
  EXPECT_EQ(got.x2, r.x2) << name;
  EXPECT_EQ(got.y2, r.y2) << name;
}

// The program never frees its widgets; a test that builds them again frees the old set first.
void release_main_window() {
  // The slots are bound by reference, so the global pointers themselves become null. A widget that
  // the next build leaves out, such as the IRQ check, is then null and not a pointer to freed
  // memory. Deleting a null slot does nothing, so this also works before the first build.
  std::apply([](auto*&... slots) { ((delete slots, slots = nullptr), ...); }, main_widget_slots());
}

class MainWindowLayout : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so its tests share one set of widgets and must only read them.
  // The theme is cleared before building because the widgets take their colours during the build.
  static void SetUpTestSuite() {
    common_options.theme = nullptr;
    release_main_window();
    build_main_window();
  }
};

TEST_F(MainWindowLayout, FifteenWidgetsAtTheirRectangles) {
  // Sixteen rows for fifteen widgets: the IRQ check keeps its place in the order with a null
  // pointer, so that the rows after it still match their index.
  struct Row {
    const WidgetBase* widget;
    Rect rect;
    const char* name;
  } rows[] = {
      {title_label, {20, 12, 940, 38}, "title_label"},
      {status_label, {20, 40, 940, 66}, "status_label"},
      {full_label, {20, 68, 940, 94}, "full_label"},
      {graph, {20, 100, 940, 290}, "graph"},
      {sample_list, {20, 300, 940, 530}, "sample_list"},
      {top_label, {20, 545, 65, 579}, "top_label"},
      {top_entry, {70, 545, 130, 579}, "top_entry"},
      {refresh_button, {150, 545, 250, 579}, "refresh_button"},
      {stop_button, {260, 545, 340, 579}, "stop_button"},
      {example_button, {350, 545, 530, 579}, "example_button"},
      {selftest_button, {540, 545, 705, 579}, "selftest_button"},
      {resource_checks[0], {715, 545, 785, 579}, "CPU check"},
      {resource_checks[1], {790, 545, 865, 579}, "MEM check"},
      {resource_checks[2], {870, 545, 945, 579}, "IO check"},
      {resource_checks[3], {0, 0, 0, 0}, "IRQ check"},  // not built: no irq series is chosen
      {summary_label, {20, 600, 940, 628}, "summary_label"},
  };
  // The table above is the window's widget list, in its drawing order.
  ASSERT_EQ(std::size(rows), main_widget_count);
  // The index is used on the table directly, so the size check before it has to be an ASSERT.
  // Comparing addresses proves the order, which equal rectangles or texts would not.
  for_each_main_widget([&](const WidgetBase& widget, std::size_t index) {
    EXPECT_EQ(&widget, rows[index].widget) << rows[index].name << " out of order";
  });
  int right = 0;
  int bottom = 0;
  EXPECT_EQ(resource_checks[3], nullptr);
  for (const Row& row : rows) {
    // This pointer is null here, and expect_rect would report a null widget as a failure.
    if (row.widget == resource_checks[3]) continue;
    expect_rect(row.widget, row.rect, row.name);
    // Reached with null when an expected widget is missing; expect_rect has already reported it.
    if (!row.widget) continue;
    right = std::max(right, row.widget->x2);
    bottom = std::max(bottom, row.widget->y2);
  }
  // The furthest edges in the table: the IO check reaches x 945, five pixels past the labels, and
  // the summary label ends at y 628. A widget that grows beyond them changes the space the window
  // needs.
  EXPECT_EQ(right, 945);
  EXPECT_EQ(bottom, 628);
}

TEST_F(MainWindowLayout, TextsAndCaptions) {
  EXPECT_EQ(title_label->text,
            "stallviz -- PSI (pressure stall information) graphs for CPU/memory/IO");
  // Building the window only sets this first text; the sample list and graph have no data yet.
  EXPECT_EQ(status_label->text, "starting live watch...");
  EXPECT_EQ(full_label->text, "");
  EXPECT_EQ(top_label->text, "Top:");
  EXPECT_EQ(refresh_button->text, "Refresh");
  EXPECT_EQ(stop_button->text, "Stop");
  EXPECT_EQ(example_button->text, "Show example data");
  EXPECT_EQ(selftest_button->text, "Run selftest");
  EXPECT_EQ(resource_checks[0]->text, "CPU");
  EXPECT_EQ(resource_checks[1]->text, "MEM");
  EXPECT_EQ(resource_checks[2]->text, "IO");
  EXPECT_EQ(summary_label->text, "");
  EXPECT_EQ(title_label->sel_start, -1);
  EXPECT_EQ(title_label->sel_end, -1);
}

TEST_F(MainWindowLayout, TopEntryShowsTwentyWithoutPlaceholder) {
  EXPECT_EQ(top_entry->text, "20");
  EXPECT_EQ(top_entry->placeholder, "");
  EXPECT_FALSE(top_entry->has_focus);
}

TEST_F(MainWindowLayout, GraphEmptyAndListWithFiveColumns) {
  EXPECT_TRUE(graph->series.empty());
  EXPECT_EQ(graph->view_start, 0);
  // 0 stands for all points, so the first samples are shown in full without a view being set.
  EXPECT_EQ(graph->view_count, 0);
  // Two fixed columns come first, then one for each chosen series; the default choice has three.
  const char* titles[] = {"SAMPLE", "T(s)", "CPU%", "MEM%", "IO%"};
  int widths[] = {70, 80, 120, 120, 120};
  ASSERT_EQ(sample_list->columns.size(), 5u);
  for (std::size_t c = 0; c < 5; ++c) {
    EXPECT_EQ(sample_list->columns[c].title, titles[c]);
    EXPECT_EQ(sample_list->columns[c].width, widths[c]);
  }
}

TEST_F(MainWindowLayout, ChecksStartCheckedUnfocusedWithToggleBound) {
  for (CheckButton* check : resource_checks) {
    if (!check) continue;  // no irq series: no IRQ check
    EXPECT_TRUE(check->checked);
    EXPECT_FALSE(check->pressed);
    EXPECT_FALSE(check->indeterminate);
    EXPECT_FALSE(check->has_focus);
    EXPECT_TRUE(check->visible);
    EXPECT_TRUE(check->enabled);
    EXPECT_EQ(check->class_name, "GtkCheckButton");
    EXPECT_EQ(check->box_on_right, 0);
    EXPECT_EQ(check->box_color.r, 255);
    EXPECT_EQ(check->box_color.g, 255);
    EXPECT_EQ(check->box_color.b, 255);
    // The checks act through on_toggled and leave on_click unset, whereas the push buttons below
    // have on_click bound.
    EXPECT_TRUE(static_cast<bool>(check->on_toggled));
    EXPECT_FALSE(static_cast<bool>(check->on_click));
  }
}

TEST_F(MainWindowLayout, ButtonsBoundAndPressureContextWired) {
  for (Button* b : {refresh_button, stop_button, example_button, selftest_button}) {
    EXPECT_TRUE(static_cast<bool>(b->on_click)) << b->text;
    EXPECT_EQ(b->response_id, 0) << b->text;
  }
  // The pressure code reaches the widgets through its own copies of the pointers. Every rebuild
  // has to fill them in again, or they would point at widgets that release_main_window has
  // deleted.
  EXPECT_EQ(main_pressure.top_entry, top_entry);
  EXPECT_EQ(main_pressure.graph, graph);
  EXPECT_EQ(main_pressure.sample_list, sample_list);
  EXPECT_EQ(main_pressure.status_label, status_label);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(main_pressure.resource_checks[r], resource_checks[r]);
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Rebuilds the widgets with a theme selected, and leaves no theme behind.
// With an irq series chosen its check button joins the row after IO, every one in a narrower
// place; only resources a series reads get one, and the title names them.
TEST(MainWindowWithIrq, ChecksOfTheResourcesTakingPartShareTheRow) {
  SeriesChoice choice;
  std::string error;
  ASSERT_TRUE(parse_series_choice("cpu some exact; io full exact; irq full exact", choice, error));
  // The choice must be in place before the build, which reads it to decide on the check buttons,
  // the title and the list columns.
  set_series_choice(pressure_state, choice);
  release_main_window();
  build_main_window();
  // The row from 715 to 945 is split into four places with gaps of 5: (230 - 15) / 4 gives 53
  // pixels, so places start at 715, 773, 831 and 889, and the last one runs on to 945. The place
  // at 773 belongs to memory and stays empty, so the IO check does not move up.
  expect_rect(resource_checks[0], {715, 545, 768, 579}, "CPU check");
  EXPECT_EQ(resource_checks[1], nullptr) << "no memory series";
  expect_rect(resource_checks[2], {831, 545, 884, 579}, "IO check");
  expect_rect(resource_checks[3], {889, 545, 945, 579}, "IRQ check");
  EXPECT_EQ(resource_checks[3]->text, "IRQ");
  EXPECT_EQ(title_label->text,
            "stallviz -- PSI (pressure stall information) graphs for CPU/IO/IRQ");
  // SAMPLE and T(s), then the three series in the order they were chosen, which puts irq at index
  // 4.
  ASSERT_EQ(sample_list->columns.size(), 5u);
  EXPECT_EQ(sample_list->columns[4].title, "IRQ full exact");
  // The choice is global state, so the default is put back and the widgets are built again for
  // whatever test runs next.
  set_series_choice(pressure_state, default_series_choice());
  release_main_window();
  build_main_window();
}

// With a server as the source, the title names it and its instances, the list one column per
// line, and the watch is fed by the server, not this machine's files.
TEST(MainWindowWithServer, TheTitleNamesTheServerAndTheListEachInstance) {
  PrometheusSettings settings;
  std::string error;
  // The instances are separated by a semicolon here but by a comma in the title. The address
  // carries a user and password, and the title expected below must not contain them.
  ASSERT_TRUE(parse_prometheus_settings("http://u:pw@10.0.0.5:9090", "10.0.0.7:9100;web-2:9100",
                                        "cpu some exact", settings, error));
  keep_prometheus_settings(prometheus_source, pressure_state, settings);
  release_main_window();
  build_main_window();
  EXPECT_EQ(title_label->text,
            "stallviz -- PSI (pressure stall information) graphs for CPU from prometheus "
            "http://10.0.0.5:9090 (10.0.0.7:9100, web-2:9100)");
  std::vector<std::string> titles;
  for (const ListColumn& column : sample_list->columns) titles.push_back(column.title);
  // One series read from two instances gives two columns after the fixed two, each named by its
  // resource and instance.
  EXPECT_EQ(titles,
            (std::vector<std::string>{"SAMPLE", "T(s)", "CPU 10.0.0.7:9100", "CPU web-2:9100"}));
  EXPECT_TRUE(has_feed(main_pressure.feed));
  // Both the server settings and the series choice have to go back to their defaults before the
  // rebuild. The feed is decided during the build, so has_feed turns false only after it.
  prometheus_source.settings = PrometheusSettings{};
  set_series_choice(pressure_state, default_series_choice());
  release_main_window();
  build_main_window();
  EXPECT_FALSE(has_feed(main_pressure.feed));
}

TEST(MainWindowThemed, OverridesTakeTheirThemeRoles) {
  const Theme* nord = find_theme("nord");
  ASSERT_NE(nord, nullptr);
  // Both theme pointers are set before the build, since the colours are copied into the widgets
  // while they are built.
  common_options.theme = nord;
  current_theme = nord;
  release_main_window();
  build_main_window();
  auto role = [&](ThemeRole r) { return theme_color(*nord, r); };
  EXPECT_TRUE(same(title_label->selection_bg, role(ThemeRole::surface)));
  EXPECT_TRUE(same(summary_label->selection_bg, role(ThemeRole::surface)));
  EXPECT_TRUE(same(graph->bg_color, role(ThemeRole::background)));
  EXPECT_TRUE(same(graph->grid_color, role(ThemeRole::border)));
  EXPECT_TRUE(same(graph->axis_color, role(ThemeRole::muted)));
  EXPECT_TRUE(same(sample_list->bg_color, role(ThemeRole::surface)));
  // The list's disabled text takes the ordinary text role, so it is not dimmed.
  EXPECT_TRUE(same(sample_list->disabled_text_color, role(ThemeRole::text)));
  EXPECT_TRUE(same(sample_list->grid_color, role(ThemeRole::border)));
  EXPECT_TRUE(same(sample_list->selection_color, role(ThemeRole::selection)));
  EXPECT_TRUE(same(top_entry->fill_color, role(ThemeRole::surface)));
  EXPECT_EQ(top_entry->text, "20");
  EXPECT_EQ(top_entry->placeholder, "");
  for (CheckButton* check : resource_checks) {
    if (!check) continue;  // no irq series: no IRQ check
    EXPECT_TRUE(same(check->box_color, role(ThemeRole::surface)));
    // Compared with a fixed grey, not a theme role: this colour stays the same under a theme.
    EXPECT_TRUE(same(check->disabled_fg, Rgb{140, 140, 140}));
    EXPECT_TRUE(check->checked);
  }
  // This clears only the pointers. The widgets keep the colours they were built with, so a later
  // test that expects the plain look has to release and build them again, as the MainWindowLayout
  // suite does.
  common_options.theme = nullptr;
  current_theme = nullptr;
}

}  // namespace
