// SPDX-License-Identifier: MIT
// The view refresh: graph series and x labels, list columns and rows, the row limit, summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "pressure/text_format.h"
#include "pressure/view_refresh.h"
#include "tests/pressure/pressure_bench.h"

namespace {

// Sample i (1-based) records the values i, 100 + i and 200 + i at t = 2 i.
void fill(PressureBench& bench, int count) {
  // Counting restarts at 1 on each call, so a second call on the same bench appends values and
  // times that start over: fill 60 and then fill 80 give 140 samples whose recorded times run to
  // 120 and then from 2 again. Tests that read the last value or the last row therefore fill only
  // once.
  for (int i = 1; i <= count; ++i) {
    const double values[psi_resource_count] = {1.0 * i, 100.0 + i, 200.0 + i};
    append_sample(bench.context, values, 2.0 * i);
  }
}

// Without samples the structure must still be built: one series per selected resource with no
// values, and the column titles. Only what belongs to samples, the labels and rows, stays empty,
// and the summary turns into a fixed text with no minimum or maximum to compute.
TEST(Refresh, NoSamplesGiveEmptySeriesNoLabelsNoRows) {
  PressureBench bench;
  refresh_graph_and_list(bench.context);
  ASSERT_EQ(bench.graph.series.size(), 3u);
  for (const GraphSeries& series : bench.graph.series) EXPECT_TRUE(series.values.empty());
  EXPECT_TRUE(bench.graph.x_labels.empty());
  EXPECT_EQ(titles(bench.sample_list),
            (std::vector<std::string>{"SAMPLE", "T(s)", "CPU%", "MEM%", "IO%"}));
  EXPECT_TRUE(bench.sample_list.rows.empty());
  EXPECT_EQ(bench.summary_label.text, "(no samples yet)");
}

TEST(Refresh, EightSamplesFillSeriesLabelsRowsAndSummary) {
  PressureBench bench;
  fill(bench, 8);
  refresh_graph_and_list(bench.context);
  ASSERT_EQ(bench.graph.series.size(), 3u);
  const GraphSeries& memory = bench.graph.series[1];
  EXPECT_EQ(memory.name, "memory some avg10");
  EXPECT_EQ(memory.color, (Rgb{30, 120, 200}));
  EXPECT_EQ(memory.values.size(), 8u);
  EXPECT_EQ(bench.graph.series[0].name, "cpu some avg10");
  EXPECT_EQ(bench.graph.series[0].color, (Rgb{200, 30, 30}));
  EXPECT_EQ(bench.graph.series[2].name, "io some avg10");
  EXPECT_EQ(bench.graph.series[2].color, (Rgb{30, 160, 60}));
  // A label tells the sample's position in the history times two seconds, not its recorded time:
  // the first sample was recorded at t = 2 but is labelled 0s. With a spacing of ten positions the
  // next label would be 20s at position 10, which eight samples don't reach.
  EXPECT_EQ(bench.graph.x_labels, (std::vector<std::string>{"0s", "", "", "", "", "", "", ""}));
  std::vector<int> widths;
  for (const ListColumn& column : bench.sample_list.columns) widths.push_back(column.width);
  EXPECT_EQ(widths, (std::vector<int>{70, 80, 120, 120, 120}));
  ASSERT_EQ(bench.sample_list.rows.size(), 8u);
  EXPECT_EQ(bench.sample_list.rows[0].cells,
            (std::vector<std::string>{"1", "2.0", "1.00%", "101.00%", "201.00%"}));
  // Rows run from the oldest to the newest, and their numbers count from 1, so row index 7 is
  // sample 8.
  EXPECT_EQ(bench.sample_list.rows[7].cells[0], "8");
  EXPECT_EQ(bench.summary_label.text,
            "mock: 8 samples; cpu min 1.00% max 8.00%; memory min 101.00% max 108.00%;"
            " io min 201.00% max 208.00%");
}

// With 130 samples the window starts at history position 10, which holds sample 11. The cpu series
// therefore runs from 11 to 130 and the io series starts at 211, since fill records 200 + i there.
TEST(Refresh, GraphShowsTheLast120SamplesLabelledByHistoryPosition) {
  PressureBench bench;
  fill(bench, 130);
  refresh_graph_and_list(bench.context);
  const std::vector<double>& cpu = bench.graph.series[0].values;
  ASSERT_EQ(cpu.size(), 120u);
  EXPECT_EQ(cpu.front(), 11);
  EXPECT_EQ(cpu.back(), 130);
  EXPECT_EQ(bench.graph.series[2].values.front(), 211);
  // 120 points on the bench's plot take a label step of 14: a label every 20 samples.
  const std::vector<std::string>& labels = bench.graph.x_labels;
  ASSERT_EQ(labels.size(), 120u);
  for (std::size_t j = 0; j < 120; ++j) {
    // Point j of the graph is history position 10 + j, so the first labelled point is j = 10:
    // position 20, at two seconds each, gives 40s. Counting from the window's start instead would
    // put a label on point 0 and make the labels slide over the samples as the window moves.
    std::string expected = (10 + j) % 20 == 0 ? std::to_string(2 * (10 + j)) + "s" : "";
    EXPECT_EQ(labels[j], expected) << "position " << j;
  }
  EXPECT_EQ(labels[0], "");
  EXPECT_EQ(labels[10], "40s");
  EXPECT_EQ(labels[30], "80s");
  // the summary covers the whole history, not only the graphed window
  EXPECT_EQ(bench.summary_label.text,
            "mock: 130 samples; cpu min 1.00% max 130.00%; memory min 101.00% max 230.00%;"
            " io min 201.00% max 330.00%");
}

// Rounding up to tens keeps labels on round times, and ten is also the floor, so a step of 0 can't
// give a spacing of 0. A step of 10 stays 10, while 11 already goes to 20.
TEST(Refresh, XLabelSpacingIsTheSmallestMultipleOfTenAtLeastTheStep) {
  const struct {
    int step;
    std::size_t spacing;
  } cases[] = {{0, 10}, {1, 10}, {10, 10}, {11, 20}, {14, 20}, {20, 20}, {21, 30}};
  for (const auto& c : cases) EXPECT_EQ(x_label_spacing(c.step), c.spacing) << c.step;
}

// From one tick to the next every label moves one point on with its sample, none comes or
// goes but at the window's ends; below 91 samples the step is at most 10, and every tenth
// sample is labelled.
TEST(Refresh, XLabelsStayWithTheirSamplesFromTickToTick) {
  PressureBench bench;
  fill(bench, 60);
  refresh_graph_and_list(bench.context);
  // Position 10 at two seconds a sample gives 20s, and position 50 gives 100s; with 60 samples the
  // window still starts at position 0, so point and position agree.
  EXPECT_EQ(bench.graph.x_labels[10], "20s");
  EXPECT_EQ(bench.graph.x_labels[50], "100s");
  fill(bench, 80);  // 140 samples
  // With 140 samples the window is full and starts at position 20, so each further sample moves it
  // on by one. 25 ticks are more than one label spacing of 20, so a label leaves and another
  // enters at some point during the loop.
  for (int tick = 0; tick < 25; ++tick) {
    refresh_graph_and_list(bench.context);
    // This has to be a copy, because the next refresh rewrites the same vector and the comparison
    // would otherwise be between the new labels and themselves.
    const std::vector<std::string> before = bench.graph.x_labels;
    const double values[psi_resource_count] = {};
    // The time of 0 is out of step with the earlier samples on purpose of the check below: labels
    // come from the position, so the recorded time must not show in them.
    append_sample(bench.context, values, 0);
    refresh_graph_and_list(bench.context);
    const std::vector<std::string>& after = bench.graph.x_labels;
    ASSERT_EQ(after.size(), 120u);
    for (std::size_t j = 1; j < 120; ++j) EXPECT_EQ(after[j - 1], before[j]) << tick << ", " << j;
    // Any 120 consecutive positions hold exactly six multiples of 20, so the number of labels
    // stays the same wherever the window starts.
    EXPECT_EQ(
        std::count_if(after.begin(), after.end(), [](const std::string& l) { return !l.empty(); }),
        6);
  }
}

// The labels and the first two columns depend on the samples alone, so they remain when no
// resource is selected, while series, cells and summary pieces go. The live flag changes only the
// summary's first word, from mock to live.
TEST(Refresh, NoSelectionLeavesTwoColumnsAndNoResourceParts) {
  PressureBench bench;
  fill(bench, 3);
  bench.select(false, false, false);
  bench.state.data_is_live = true;
  refresh_graph_and_list(bench.context);
  EXPECT_TRUE(bench.graph.series.empty());
  EXPECT_EQ(bench.graph.x_labels.size(), 3u);
  EXPECT_EQ(titles(bench.sample_list), (std::vector<std::string>{"SAMPLE", "T(s)"}));
  ASSERT_EQ(bench.sample_list.rows.size(), 3u);
  EXPECT_EQ(bench.sample_list.rows[2].cells, (std::vector<std::string>{"3", "6.0"}));
  EXPECT_EQ(bench.summary_label.text, "live: 3 samples");
}

// With cpu and memory unselected, io moves up to series index 0 and to the third cell. Indexes in
// the views follow the selected resources, not the resource's place in the state.
TEST(Refresh, OnlySelectedResourcesGetSeriesColumnsAndCells) {
  PressureBench bench;
  fill(bench, 2);
  bench.select(false, false, true);
  refresh_graph_and_list(bench.context);
  ASSERT_EQ(bench.graph.series.size(), 1u);
  EXPECT_EQ(bench.graph.series[0].name, "io some avg10");
  EXPECT_EQ(titles(bench.sample_list), (std::vector<std::string>{"SAMPLE", "T(s)", "IO%"}));
  EXPECT_EQ(bench.sample_list.rows[1].cells, (std::vector<std::string>{"2", "4.0", "202.00%"}));
  EXPECT_EQ(bench.summary_label.text, "mock: 2 samples; io min 201.00% max 202.00%");
}

TEST(Refresh, ResetsGraphViewAndListScrolling) {
  PressureBench bench;
  fill(bench, 30);
  bench.graph.view_start = 5;
  bench.graph.view_count = 10;
  bench.sample_list.selected = 7;
  bench.sample_list.top_row = 4;
  refresh_graph_and_list(bench.context);
  EXPECT_EQ(bench.graph.view_start, 0);
  EXPECT_EQ(bench.graph.view_count, 0);
  EXPECT_EQ(bench.sample_list.selected, 0);
  EXPECT_EQ(bench.sample_list.top_row, 0);
  EXPECT_EQ(bench.sample_list.columns.size(), 5u);  // rebuilt, not appended to
}

// One text of the row limit entry and the number of rows it must give once 150 samples are
// recorded.
struct RowLimitCase {
  const char* text;
  int rows;
};

// The text is read as a leading number: blanks, a tab or a sign may come first and anything after
// the digits is ignored, so 12abc gives 12. The result is held inside 1 to 100; a text with no
// number ends at 1, and a number too large for an integer ends at the bound on its side. The 150
// samples are more than 100, so the upper bound shows up and not the length of the history.
TEST(Refresh, TopEntryTextLimitsTheRowsToTheNewest) {
  const RowLimitCase cases[] = {
      {"20", 20}, {"0", 1},   {"abc", 1},    {"", 1},    {"250", 100},
      {" 7", 7},  {"-5", 1},  {"12abc", 12}, {"+3", 3},  {"\t 9", 9},
      {"100", 100}, {"99999999999999999999999", 100}, {"-99999999999999999999999", 1},
  };
  PressureBench bench;
  fill(bench, 150);
  for (const RowLimitCase& c : cases) {
    bench.top_entry.text = c.text;
    refresh_graph_and_list(bench.context);
    const std::vector<ListRow>& rows = bench.sample_list.rows;
    // The sizes must agree before front and back are read, because both are undefined on an empty
    // vector.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows)) << '"' << c.text << '"';
    EXPECT_EQ(rows.back().cells[0], "150");
    // The newest sample is always the last row, so n rows start at sample 151 - n: 20 rows show
    // samples 131 to 150.
    EXPECT_EQ(rows.front().cells[0], std::to_string(151 - c.rows));
  }
}

TEST(Refresh, RowLimitAboveTheSampleCountShowsAllRows) {
  PressureBench bench;
  fill(bench, 5);
  bench.top_entry.text = "50";
  refresh_graph_and_list(bench.context);
  EXPECT_EQ(bench.sample_list.rows.size(), 5u);
}

// A context without the entry widget must not be read through its null pointer; the limit falls
// back to 20, so 30 samples give 20 rows and not 30.
TEST(Refresh, RowLimitWithoutAnEntryIsTheEntrysInitialTwenty) {
  PressureBench bench;
  fill(bench, 30);
  bench.context.top_entry = nullptr;
  refresh_graph_and_list(bench.context);
  EXPECT_EQ(bench.sample_list.rows.size(), 20u);
}

// Compares field by field. The assertion on the sizes leaves only this helper, not the test that
// called it, so the remaining steps of the caller still run.
void expect_same_series(const GraphSeries& a, const GraphSeries& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.kind, b.kind);
  // bit for bit: a NaN sample must come back as the same NaN
  ASSERT_EQ(a.values.size(), b.values.size());
  // This form of std::equal takes no end for the second range and reads as many values from it as
  // the first one has, which is why the sizes are asserted beforehand. Comparing bytes also tells
  // -0.0 from 0.0, which == would call equal.
  EXPECT_TRUE(std::equal(a.values.begin(), a.values.end(), b.values.begin(), [](double x, double y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
  }));
  EXPECT_TRUE(a.candles.empty() && b.candles.empty());
  EXPECT_EQ(a.up_color, b.up_color);
  EXPECT_EQ(a.down_color, b.down_color);
}

// Refreshes a second, untouched bench from a copy of the state and the same row limit text, then
// compares the two sets of widgets. Anything the refresh reads that differs between two benches
// has to be copied here too, or the comparison fails for a reason that has nothing to do with
// reuse.
void expect_same_views(PressureBench& kept, const PressureState& state) {
  PressureBench fresh;
  fresh.state = state;
  fresh.top_entry.text = kept.top_entry.text;
  refresh_graph_and_list(fresh.context);
  // The counts are asserted before the loops, because the loops index the kept widgets by the
  // sizes of the fresh ones.
  ASSERT_EQ(kept.graph.series.size(), fresh.graph.series.size());
  for (std::size_t k = 0; k < fresh.graph.series.size(); ++k)
    expect_same_series(kept.graph.series[k], fresh.graph.series[k]);
  EXPECT_EQ(kept.graph.x_labels, fresh.graph.x_labels);
  EXPECT_EQ(titles(kept.sample_list), titles(fresh.sample_list));
  ASSERT_EQ(kept.sample_list.rows.size(), fresh.sample_list.rows.size());
  for (std::size_t i = 0; i < fresh.sample_list.rows.size(); ++i)
    EXPECT_EQ(kept.sample_list.rows[i].cells, fresh.sample_list.rows[i].cells) << "row " << i;
  EXPECT_EQ(kept.summary_label.text, fresh.summary_label.text);
}

// Each refresh reuses what the one before left in the widgets; whatever came before, it must
// end with what a refresh of untouched widgets gives.
TEST(Refresh, RefreshOverEarlierContentMatchesAFreshOne) {
  PressureBench kept;
  // All three values derive from v, so a NaN reaches the three series at once, and a v of -0.0
  // gives -0.0 for io too. The time follows from the sample count, which keeps samples two seconds
  // apart over several steps.
  auto tick = [&](double v) {
    const double values[psi_resource_count] = {v, 100 - v, v / 3};
    append_sample(kept.context, values, 2.0 * (kept.state.sample_count + 1));
  };
  // The steps build on each other and must run in this order: the history grows to 5, 6 and then
  // 131 samples, which passes the window of 120, before odd values, changed selections and row
  // limits come in. The step that spoils the widgets needs two series on the graph, memory and io
  // at that point, for its indexes 0 and 1.
  const std::vector<std::function<void()>> steps = {
      [&] { for (int i = 0; i < 5; ++i) tick(i); },
      [&] { tick(7); },
      [&] { kept.state.selected[1] = false; },
      [&] { for (int i = 0; i < 125; ++i) tick(i * 0.5); },
      [&] { kept.top_entry.text = "7"; tick(std::nan("")); },
      [&] { kept.state.selected[1] = true; kept.state.selected[0] = false; tick(-0.0); },
      [&] { kept.top_entry.text = "100"; tick(0.0); },
      [&] {  // content left by someone else
        kept.graph.series[0].candles.push_back(Candle{1, 2, 0, 1});
        kept.graph.series[0].kind = SeriesKind::candlesticks;
        kept.graph.series[0].up_color = Rgb{1, 2, 3};
        kept.graph.series[1].name = "other";
        kept.graph.x_labels.assign(3, "x");
        kept.sample_list.columns.push_back({"extra", 5});
        kept.sample_list.rows.assign(2, ListRow{{"a", "b"}});
      },
      [&] { clear_history(kept.state); },
      [&] { tick(3); },
  };
  for (std::size_t k = 0; k < steps.size(); ++k) {
    // Adds the step's index to failures reported inside the helpers, which would otherwise name
    // only the helper's own line.
    SCOPED_TRACE(k);
    steps[k]();
    refresh_graph_and_list(kept.context);
    expect_same_views(kept, kept.state);
  }
}

TEST(Refresh, MissingWidgetsAreSkipped) {
  PressureBench bench;
  fill(bench, 3);
  // Only the state is set, so the refresh has samples to show but no graph, list, label or entry
  // to put them in.
  PressureContext bare;
  bare.state = &bench.state;
  refresh_graph_and_list(bare);
  // The bench's own list is not reachable through the bare context, so it must keep the three
  // columns it was made with rather than get the five of a refresh.
  EXPECT_EQ(bench.sample_list.columns.size(), 3u);  // still the demo content
}

// The 64 bytes include the terminating zero, which leaves 63 characters. 1e200 with one decimal
// has 201 digits before the point, so only leading digits survive, and the cut cpu cell loses its
// percent sign as well.
TEST(Refresh, CellsKeepTheirSixtyFourByteLimit) {
  PressureBench bench;
  const double values[psi_resource_count] = {1e250, 2.5, 0.125};
  append_sample(bench.context, values, 1e200);
  refresh_graph_and_list(bench.context);
  ASSERT_EQ(bench.sample_list.rows.size(), 1u);
  const std::vector<std::string>& cells = bench.sample_list.rows[0].cells;
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[1], format_text("%.1f", 1e200).substr(0, 63));
  EXPECT_EQ(cells[2], format_text("%.2f%%", 1e250).substr(0, 63));
  EXPECT_EQ(cells[3], "2.50%");
  EXPECT_EQ(cells[4], "0.12%");  // the tie rounds to even, as printf does
}

TEST(Refresh, SummaryPiecesAndWholeTextKeepTheirLimits) {
  PressureState state;
  // The state is filled by hand here, so the count has to match the one value put into each
  // history below.
  state.sample_count = 1;
  for (auto& history : state.series_history) history = {1e250};
  std::string summary = format_summary(state);
  // each resource piece is cut to 255 characters; three of them and the count fit in 1023
  EXPECT_EQ(summary.size(), std::string("mock: 1 samples").size() + 3 * 255);
}

}  // namespace
