// SPDX-License-Identifier: MIT
// Graph and list view drawing on a real X server: widgets paint into a pixmap in the flat look
// with the fallback style (no font), and the pixels are read back.
// gtest comes first: Xlib's macros (None, Bool, ...) break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/x_client.h"
#include "toolkit/display_context.h"
#include "toolkit/settings.h"
#include "toolkit/shapes.h"
#include "toolkit/sizes.h"
#include "toolkit/style.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/list_view.h"

namespace {

constexpr std::uint32_t white = 0xFFFFFF;
constexpr std::uint32_t axis_grey = 0x969696;  // 150, 150, 150
constexpr std::uint32_t cpu_red = 0xC81E1E;    // 200, 30, 30
constexpr std::uint32_t grid_grey = 0xE1E1E1;  // 225, 225, 225
constexpr std::uint32_t ink = 0x141414;        // the text colour of the "default" style

std::uint32_t packed(Rgb c) {
  return static_cast<std::uint32_t>((c.r << 16) | (c.g << 8) | c.b);
}

class DataViewsX : public ::testing::Test {
 protected:
  void SetUp() override {
    Display* display = client.display();
    context.display = display;
    context.screen = DefaultScreen(display);
    context.window = DefaultRootWindow(display);
    context.gc = DefaultGC(display, context.screen);
    canvas = XCreatePixmap(display, context.window, 960, 680,
                           static_cast<unsigned>(DefaultDepth(display, context.screen)));
    XSetForeground(display, context.gc, WhitePixel(display, context.screen));
    XFillRectangle(display, canvas, context.gc, 0, 0, 960, 680);
  }
  void TearDown() override { XFreePixmap(client.display(), canvas); }

  // The program's graph rectangle, emptied of its demonstration content.
  GraphWidget program_graph() {
    GraphWidget graph(context.display, context.screen, canvas, context.gc, &context, 20, 100, 920,
                      190);
    graph.series.clear();
    graph.x_labels.clear();
    return graph;
  }

  std::uint32_t at(int x, int y) { return client.pixel(canvas, x, y); }

  void register_default_style() {
    register_style(context, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                   {20, 20, 20}, 6, 1, "-misc-fixed-medium-r-normal--13-*");
    ASSERT_EQ(context.styles.size(), 1u);
  }

  // Pixels of a rectangle that have this colour.
  int count_in_box(int x, int y, int width, int height, std::uint32_t colour) {
    int n = 0;
    for (int row = y; row < y + height; ++row) n += count_in_row(row, x, x + width - 1, colour);
    return n;
  }

  // Pixels of one row from x_from to x_to inclusive that have this colour.
  int count_in_row(int y, int x_from, int x_to, std::uint32_t colour) {
    std::vector<std::uint32_t> row = client.pixels(canvas, x_from, y, x_to - x_from + 1, 1);
    int n = 0;
    for (std::uint32_t p : row) n += p == colour;
    return n;
  }

  XClient client;
  DisplayContext context;
  Pixmap canvas = 0;
};

// Two flat halves, 0.2 then 0.8: ticks 0.2 .. 0.8 are all short.
std::vector<double> two_levels() {
  std::vector<double> values(120, 0.2);
  for (std::size_t i = 60; i < 120; ++i) values[i] = 0.8;
  return values;
}

int value_y(const GraphWidget& graph, double v) {
  YRange r = y_range(graph);
  int ph = (graph.y2 - graph.y1) - graph.bottom_margin - 12;
  return graph.y1 + static_cast<int>((r.hi - v) / (r.hi - r.lo) * ph) + 6;
}

TEST_F(DataViewsX, GraphLayoutOfTheProgramsRectangle) {
  GraphWidget graph = program_graph();
  add_series(graph, "cpu some avg10", Rgb{200, 30, 30}, two_levels());
  draw(graph);
  EXPECT_EQ(graph.left_margin, 56);
  // Plot frame at 76, 106, 856 x 158; the x axis on its bottom edge at y 264.
  EXPECT_EQ(at(76, 106), axis_grey);
  EXPECT_EQ(at(76 + 856, 106), axis_grey);
  EXPECT_EQ(at(76, 200), axis_grey);
  EXPECT_EQ(at(932, 200), axis_grey);
  EXPECT_EQ(count_in_row(264, 76, 932, axis_grey), 857);
  EXPECT_NE(at(500, 265), axis_grey);
  EXPECT_NE(at(75, 200), axis_grey);
  // The outer frame in the fallback style's outline colour (black).
  EXPECT_EQ(at(20, 150), 0u);
  EXPECT_EQ(at(940, 150), 0u);
  EXPECT_EQ(at(500, 290), 0u);
}

TEST_F(DataViewsX, LineSeriesDrawsInItsColour) {
  GraphWidget graph = program_graph();
  add_series(graph, "cpu some avg10", Rgb{200, 30, 30}, two_levels());
  draw(graph);
  int low_x = (point_x(graph, 20) + point_x(graph, 21)) / 2;
  int high_x = (point_x(graph, 90) + point_x(graph, 91)) / 2;
  EXPECT_EQ(at(low_x, value_y(graph, 0.2)), cpu_red);
  EXPECT_EQ(at(high_x, value_y(graph, 0.8)), cpu_red);
  EXPECT_NE(at(low_x, value_y(graph, 0.8)), cpu_red);
}

// A NaN is a gap: no line crosses it, and a point alone between gaps draws nothing, while the
// runs beside them are drawn.
TEST_F(DataViewsX, LineSeriesDrawsNoLineAcrossAGap) {
  GraphWidget graph = program_graph();
  const double gap = std::nan("");
  add_series(graph, "cpu some exact", Rgb{200, 30, 30},
             {0.5, 0.5, 0.5, 0.5, gap, 0.5, 0.5, 0.5, gap, 0.5, gap, 0.5});
  draw(graph);
  const int y = value_y(graph, 0.5);
  auto drawn_between = [&](int a, int b) {
    return count_in_row(y, point_x(graph, a) + 1, point_x(graph, b) - 1, cpu_red);
  };
  EXPECT_GT(drawn_between(0, 3), 0);
  EXPECT_EQ(drawn_between(3, 5), 0) << "across the gap at 4";
  EXPECT_GT(drawn_between(5, 7), 0);
  EXPECT_EQ(drawn_between(7, 9), 0) << "across the gap at 8";
  for (int alone : {9, 11})
    EXPECT_EQ(count_in_box(point_x(graph, alone) - 3, y - 3, 7, 7, cpu_red), 0) << alone;
}

// A mark stands on the x axis (y 264) in the band no line reaches, between the points it came
// between, and moves with the view.
TEST_F(DataViewsX, MarksStandOnTheAxisBetweenTheirPointsAndFollowTheView) {
  constexpr std::uint32_t memory_blue = 0x1E78C8;  // 30, 120, 200
  GraphWidget graph = program_graph();
  add_series(graph, "cpu some avg10", Rgb{200, 30, 30}, two_levels());
  graph.marks = {{60.5, Rgb{30, 120, 200}}, {110.25, Rgb{30, 120, 200}}};
  draw(graph);
  const double step = x_step(graph);
  const int x = position_x(graph, 60.5, step);
  EXPECT_GT(x, point_x(graph, 60));
  EXPECT_LT(x, point_x(graph, 61));
  EXPECT_EQ(count_in_box(x, 257, 2, 7, memory_blue), 14);
  EXPECT_EQ(count_in_row(256, 76, 932, memory_blue), 0);
  EXPECT_EQ(at(x, 264), axis_grey);
  EXPECT_EQ(count_in_box(76, 257, 857, 7, memory_blue), 28);

  graph.view_start = 100;  // zoomed in on the last 20 points: only the second mark is left
  graph.view_count = 20;
  XSetForeground(context.display, context.gc, WhitePixel(context.display, context.screen));
  XFillRectangle(context.display, canvas, context.gc, 0, 0, 960, 680);
  draw(graph);
  const int zoomed = position_x(graph, 110.25, x_step(graph));
  EXPECT_EQ(count_in_box(zoomed, 257, 2, 7, memory_blue), 14);
  EXPECT_EQ(count_in_box(76, 257, 857, 7, memory_blue), 14);
}

TEST_F(DataViewsX, CandlesUseUpAndDownColours) {
  GraphWidget graph = program_graph();
  GraphSeries s;
  s.name = "DEMO";
  s.kind = SeriesKind::candlesticks;
  s.candles = {{10, 12, 5, 6}, {6, 9, 4, 8}, {7, 8, 6, 7}};  // falling, rising, flat
  graph.series.push_back(s);
  draw(graph);
  int falling_mid = (value_y(graph, 10) + value_y(graph, 6)) / 2;
  int rising_mid = (value_y(graph, 6) + value_y(graph, 8)) / 2;
  EXPECT_EQ(at(point_x(graph, 0) + 20, falling_mid), packed(s.down_color));
  EXPECT_EQ(at(point_x(graph, 1) + 20, rising_mid), packed(s.up_color));
  // A flat candle has a body one pixel high, in the rising colour.
  int flat_y = value_y(graph, 7);
  EXPECT_EQ(at(point_x(graph, 2) + 20, flat_y), packed(s.up_color));
  EXPECT_NE(at(point_x(graph, 2) + 20, flat_y + 1), packed(s.up_color));
}

TEST_F(DataViewsX, LegendStrokePerSeries) {
  GraphWidget graph = program_graph();
  add_series(graph, "cpu some avg10", Rgb{200, 30, 30}, {0.5});
  add_series(graph, "memory some avg10", Rgb{30, 120, 200}, {});
  draw(graph);
  int px = 76;
  for (int k = 0; k < 2; ++k) {
    std::uint32_t colour = packed(graph.series[to_size(k)].color);
    int y = graph.y1 + 22 + 16 * k - 4;
    // A 2-pixel line has butt caps: it covers px + 8 up to, not including, px + 26.
    EXPECT_EQ(count_in_row(y, px + 8, px + 25, colour), 18) << k;
    EXPECT_NE(at(px + 7, y), colour) << k;
    EXPECT_EQ(count_in_row(y, px + 27, px + 40, colour), 0) << k;
  }
}

TEST_F(DataViewsX, NoCrosshairWhileTheLastPointerPositionIsOutsideThePlot) {
  GraphWidget graph = program_graph();
  add_series(graph, "cpu some avg10", Rgb{200, 30, 30}, two_levels());
  graph.hovering = true;
  graph.hover_x = 60;  // in the y-label margin
  graph.hover_y = 180;
  draw(graph);
  EXPECT_EQ(count_in_row(180, 77, 931, axis_grey), 0);
  EXPECT_EQ(count_in_row(112, 77, 931, axis_grey), 0) << "no read-out box";
  graph.hover_x = 400;
  draw(graph);
  EXPECT_GT(count_in_row(180, 77, 931, axis_grey), 100) << "dashed crosshair";
}

TEST_F(DataViewsX, ReadoutBoxStaysInsideThePlotAtTheRightEdge) {
  GraphWidget graph = program_graph();
  add_series(graph, "cpu some avg10", Rgb{200, 30, 30}, two_levels());
  graph.hovering = true;
  graph.hover_x = 76 + 856 - 3;
  graph.hover_y = 200;
  draw(graph);
  int right = 76 + 856 - 2;  // bx + w + 8
  int by = graph.y1 + 12;
  EXPECT_EQ(at(right, by + 8), axis_grey);
  EXPECT_EQ(at(right + 1, by + 8), white);
  EXPECT_EQ(at(right - 1, by + 8), white) << "box filled with the background";
  EXPECT_EQ(at(right - 5, by), axis_grey);
  EXPECT_EQ(at(right - 5, by + 16), axis_grey);
  EXPECT_NE(at(right - 5, by - 1), axis_grey);
}

TEST_F(DataViewsX, ReportRowSelectionFill) {
  ListView list(context.display, context.screen, canvas, context.gc, &context, 20, 300, 920, 230);
  list.selected = 1;
  draw(list);
  std::uint32_t selection = packed(list.selection_color);
  std::uint32_t grid = packed(list.grid_color);
  // Row 1 spans y 340 .. 357 from x 22 to 937, over the separator of row 0; its own
  // separator lies at y 358.
  EXPECT_EQ(at(22, 340), selection);
  EXPECT_EQ(at(700, 340), selection);
  EXPECT_EQ(at(937, 357), selection);
  EXPECT_EQ(at(938, 357), white);
  EXPECT_EQ(at(700, 358), grid);
  EXPECT_EQ(at(700, 376), grid) << "separator of row 2";
  EXPECT_EQ(at(700, 339), white);
  EXPECT_EQ(at(21, 345), white);
  EXPECT_EQ(at(20, 345), 0u) << "frame in the outline colour";
}

TEST_F(DataViewsX, IconGridSelectionFill) {
  ListView list(context.display, context.screen, canvas, context.gc, &context, 20, 300, 920, 230);
  list.view_mode = 0;
  list.selected = 2;
  draw(list);
  std::uint32_t selection = packed(list.selection_color);
  int cx = 20 + 2 * 78 + 4;
  int cy = 300 + 4;
  EXPECT_EQ(at(cx, cy), selection);
  EXPECT_EQ(at(cx + 73, cy + 61), selection);
  EXPECT_EQ(at(cx + 74, cy + 30), white);
  EXPECT_EQ(at(cx - 78, cy), white);
}

TEST_F(DataViewsX, NoSeriesDrawsTheGridOfZeroToOne) {
  GraphWidget graph = program_graph();
  draw(graph);
  EXPECT_EQ(graph.left_margin, 56);
  // Ticks 0, 0.2 .. 1: the outer two lie under the axis and the frame, four grid lines remain.
  std::vector<std::uint32_t> column = client.pixels(canvas, 300, 107, 1, 157);
  int grid_rows = 0;
  for (std::uint32_t p : column) grid_rows += p == grid_grey;
  EXPECT_EQ(grid_rows, 4);
  EXPECT_EQ(count_in_row(264, 76, 932, axis_grey), 857);
  EXPECT_EQ(count_in_row(265, 76, 932, axis_grey), 0) << "no x label ticks";
}

// The centres of the runs of ink columns in the x label band below the axis (from y 270, under
// the tick marks), runs less than 6 pixels apart taken as one label.
std::vector<int> label_centres(const std::vector<std::uint32_t>& band, int left, int width) {
  constexpr int band_rows = 14;
  std::vector<int> centres;
  int start = -1;
  int last = -100;
  for (int x = 0; x < width; ++x) {
    bool inked = false;
    for (int row = 0; row < band_rows && !inked; ++row)
      inked = band[static_cast<std::size_t>(row * width + x)] == ink;
    if (!inked) continue;
    if (x - last > 6) {
      if (start >= 0) centres.push_back(left + (start + last) / 2);
      start = x;
    }
    last = x;
  }
  if (start >= 0) centres.push_back(left + (start + last) / 2);
  return centres;
}

// 120 points of a longer history, labelled every 20th sample as the refresh labels them: every
// label is drawn, centred on its point, in this window and in the next one, where each label
// has moved on with its sample. The graph's label step here is 14.
TEST_F(DataViewsX, XLabelsPast120SamplesAreAllDrawnOnTheirPoints) {
  register_default_style();
  for (int first : {130, 131, 139, 140}) {
    SCOPED_TRACE("window from sample " + std::to_string(first));
    XFillRectangle(context.display, canvas, context.gc, 0, 0, 960, 680);
    GraphWidget graph = program_graph();
    add_series(graph, "cpu some avg10", Rgb{200, 30, 30}, std::vector<double>(120, 0.5));
    std::vector<int> labelled;
    for (int i = 0; i < 120; ++i) {
      const bool labels = (first + i) % 20 == 0;
      graph.x_labels.push_back(labels ? std::to_string(2 * (first + i)) + "s" : "");
      if (labels) labelled.push_back(i);
    }
    draw(graph);
    const std::vector<int> centres =
        label_centres(client.pixels(canvas, 20, 270, 920, 14), 20, 920);
    ASSERT_EQ(centres.size(), labelled.size());
    for (std::size_t k = 0; k < centres.size(); ++k)
      EXPECT_NEAR(centres[k], point_x(graph, labelled[k]), 2)
          << graph.x_labels[to_size(labelled[k])];
  }
}

TEST_F(DataViewsX, LeftMarginFollowsTheWidestTickLabel) {
  struct Case {
    int width;
    int margin;
  } cases[] = {{920, 78}, {200, 66}, {150, 56}};
  for (const Case& c : cases) {
    GraphWidget graph(context.display, context.screen, canvas, context.gc, &context, 20, 100,
                      c.width, 190);
    graph.series.clear();
    add_series(graph, "wide", Rgb{}, {100000, 100001});  // ticks such as "100000.2"
    draw(graph);
    EXPECT_EQ(graph.left_margin, c.margin) << c.width;
  }
}

TEST_F(DataViewsX, TextOnlyWithAFont) {
  GraphWidget bare = program_graph();
  add_series(bare, "cpu some avg10", Rgb{200, 30, 30}, {0.5, 0.7});
  draw(bare);
  EXPECT_EQ(count_in_box(0, 0, 960, 680, ink), 0);
  register_default_style();
  GraphWidget graph = program_graph();
  add_series(graph, "cpu some avg10", Rgb{200, 30, 30}, {0.5, 0.7});
  draw(graph);
  EXPECT_GT(count_in_box(76 + 32, 112, 200, 12, ink), 20) << "legend text";
  EXPECT_GT(count_in_box(20, 106, 54, 160, ink), 10) << "y tick labels";
}

TEST_F(DataViewsX, NarrowReportColumnShowsOnlyItsHeader) {
  register_default_style();
  ListView list(context.display, context.screen, canvas, context.gc, &context, 20, 300, 920, 230);
  list.columns = {{"Wide", 100}, {"N", 15}};
  list.rows = {{{"abc", "xyz"}}};
  list.selected = -1;
  draw(list);
  int narrow_x = 22 + 100;
  EXPECT_GT(count_in_box(22, 322, 100, 18, ink), 10) << "cell of the wide column";
  EXPECT_EQ(count_in_box(narrow_x + 1, 322, 14, 17, ink), 0) << "cell of the narrow column";
  EXPECT_GT(count_in_box(narrow_x + 1, 302, 14, 18, ink), 5) << "title of the narrow column";
}

TEST_F(DataViewsX, RoundedBackgroundReplacesTheSquareFrame) {
  register_default_style();
  rounded_look = true;
  GraphWidget graph = program_graph();
  draw(graph);
  rounded_look = false;
  EXPECT_NE(at(20, 100), 0x3C3C3Cu) << "no square outline at the corner";
  EXPECT_NE(at(20, 195), white) << "the ring or fill covers the left edge";
}

}  // namespace
