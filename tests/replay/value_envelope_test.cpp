// SPDX-License-Identifier: MIT
// The min/max summary against a plain walk over the values, the envelopes of plot columns,
// and the columns against where the graph puts each point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pressure/value_envelope.h"
#include "toolkit/display_context.h"
#include "toolkit/widgets/graph.h"

namespace {

// Values with gaps: single ones, and runs long enough to empty whole blocks of every level.
struct Walk {
  std::uint32_t state = 2024;
  std::uint32_t next() { return state = state * 1664525u + 1013904223u; }
};

void fill(ChunkedValues& values, EnvelopeIndex& index, std::size_t count) {
  Walk walk;
  for (std::size_t i = 0; i < count; ++i) {
    const bool gap = walk.next() % 11 == 0 || (i >= 5000 && i < 5000 + 70000);
    const double value = gap ? std::nan("") : static_cast<double>(walk.next() % 100000) / 100.0;
    values.push_back(value);
    index.push_back(value);
  }
}

ValueSpan walked(const ChunkedValues& values, std::size_t first, std::size_t last) {
  ValueSpan span;
  for (std::size_t i = first; i < last; ++i)
    if (!std::isnan(values[i])) {
      span.min = std::min(span.min, values[i]);
      span.max = std::max(span.max, values[i]);
    }
  return span;
}

void expect_same(const ValueSpan& a, const ValueSpan& b, std::size_t first, std::size_t last) {
  ASSERT_EQ(a.min, b.min) << first << ".." << last;
  ASSERT_EQ(a.max, b.max) << first << ".." << last;
}

TEST(EnvelopeIndex, EveryStretchOfAShortListAsAWalkGivesIt) {
  ChunkedValues values;
  EnvelopeIndex index;
  fill(values, index, 600);
  for (std::size_t first = 0; first <= 600; ++first)
    for (std::size_t last = first; last <= 600; ++last)
      expect_same(index.span(values, first, last), walked(values, first, last), first, last);
}

// Past four levels, with a gap of 70,000 values; stretches at random and at block edges.
TEST(EnvelopeIndex, StretchesOfALongListAsAWalkGivesThem) {
  ChunkedValues values;
  EnvelopeIndex index;
  const std::size_t count = 16 * 16 * 16 * 16 * 3 + 77;
  fill(values, index, count);
  ASSERT_EQ(index.size(), count);
  Walk walk;
  for (int i = 0; i < 3000; ++i) {
    std::size_t a = walk.next() % (count + 1), b = walk.next() % (count + 1);
    if (i % 3 == 0) a -= a % 4096;
    if (i % 5 == 0) b -= b % 256;
    if (a > b) std::swap(a, b);
    expect_same(index.span(values, a, b), walked(values, a, b), a, b);
  }
  expect_same(index.span(values, 0, count), walked(values, 0, count), 0, count);
  EXPECT_FALSE(index.span(values, 6000, 70000).min <= index.span(values, 6000, 70000).max);
  index.clear();
  EXPECT_EQ(index.size(), 0u);
}

bool same_or_both_gaps(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST(ColumnEnvelopes, BarsAndTheLinesBetweenColumns) {
  const ChunkedValues values = {1, 5, NAN, 2, 8, 3, 4, NAN, NAN, NAN, 6, 7};
  EnvelopeIndex index;
  for (double v : values) index.push_back(v);
  const std::vector<PlotColumn> columns = {{0, 0, 2}, {1, 2, 4},  {2, 4, 6},
                                           {3, 6, 8}, {4, 8, 10}, {5, 10, 12}};
  std::vector<ColumnEnvelope> envelopes;
  column_envelopes(values, index, columns, {4}, envelopes);  // a run begins at point 4
  struct Expected {
    double min, max, first, last;
    bool joins;
  } expected[] = {
      {1, 5, 1, 5, false},    // the first column joins nothing
      {2, 2, NAN, 2, false},  // starts with a gap
      {3, 8, 8, 3, false},    // a new run
      {4, 4, 4, NAN, true},  {INFINITY, -INFINITY, NAN, NAN, false},  // gaps only: no bar
      {6, 7, 6, 7, false},                                            // after a gap
  };
  ASSERT_EQ(envelopes.size(), std::size(expected));
  for (std::size_t c = 0; c < envelopes.size(); ++c) {
    SCOPED_TRACE(c);
    const ColumnEnvelope& got = envelopes[c];
    EXPECT_EQ(got.min, expected[c].min);
    EXPECT_EQ(got.max, expected[c].max);
    EXPECT_EQ(same_or_both_gaps(got.first, expected[c].first), true) << got.first;
    EXPECT_EQ(same_or_both_gaps(got.last, expected[c].last), true) << got.last;
    EXPECT_EQ(got.joins_previous, expected[c].joins);
    EXPECT_EQ(has_values(got), c != 4);
  }
}

// The program's graph rectangle: plot from x 76, 856 pixels wide.
GraphWidget program_graph(DisplayContext& context, int points) {
  GraphWidget graph(nullptr, 0, 0, nullptr, &context, 20, 100, 920, 190);
  graph.series.clear();
  graph.x_labels.clear();
  add_series(graph, "s", Rgb{1, 2, 3}, std::vector<double>(static_cast<std::size_t>(points), 1.0));
  return graph;
}

// Every visible point lies in exactly one column, at the offset point_x gives it; columns come
// in order, one per offset.
TEST(PlotColumns, EachPointInTheColumnPointXPutsItIn) {
  struct View {
    int points;
    double start;
    double count;  // 0: all points
  } views[] = {
      {604800, 0, 0},        {3600, 0, 0},      {604800, 1234.5, 40000},
      {604800, 604000, 800}, {500, 10.25, 200}, {120, 0, 0},
      {856, 0, 0},           {857, 0, 0},
  };
  DisplayContext context;
  for (const View& view : views) {
    SCOPED_TRACE(std::to_string(view.points) + " from " + std::to_string(view.start));
    GraphWidget graph = program_graph(context, view.points);
    graph.view_start = view.start;
    graph.view_count = view.count;
    const double step = x_step(graph);
    const std::vector<PlotColumn> columns =
        plot_columns(graph.view_start, step, first_visible(graph), last_visible(graph));
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front().first, first_visible(graph));
    EXPECT_EQ(columns.back().last, last_visible(graph));
    const int left = graph.x1 + graph.left_margin;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      ASSERT_LT(columns[c].first, columns[c].last);
      if (c > 0) {
        ASSERT_EQ(columns[c].first, columns[c - 1].last);
        ASSERT_GT(columns[c].offset, columns[c - 1].offset);
      }
      for (int i = columns[c].first; i < columns[c].last; ++i)
        ASSERT_EQ(point_x(graph, i, step) - left, columns[c].offset) << "point " << i;
    }
    EXPECT_LE(columns.size(), static_cast<std::size_t>(plot_width(graph)) + 2);
  }
}

}  // namespace
