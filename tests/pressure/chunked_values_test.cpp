// SPDX-License-Identifier: MIT
// The chunked history storage: values across block edges, copies, memory given back, and the
// views and reports of a history longer than one block.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "pressure/chunked_values.h"
#include "pressure/reports.h"
#include "pressure/view_refresh.h"
#include "tests/pressure/pressure_bench.h"

namespace {

// Counts below are written relative to the block size, so the tests keep landing on block edges if
// that size changes.
constexpr std::size_t block = ChunkedValues::block_values;

// Compares bytes because == would call a NaN unequal to itself and -0.0 equal to 0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Steps of 0.5 from -7 are exact in binary and all different, so a value that lands in the wrong
// place fails a plain equality check.
std::vector<double> numbered(std::size_t count) {
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(0.5 * static_cast<double>(i) - 7);
  return values;
}

ChunkedValues chunked(const std::vector<double>& values) {
  ChunkedValues list;
  for (double value : values) list.push_back(value);
  return list;
}

TEST(ChunkedValues, ValuesComeBackInOrderAcrossBlockEdges) {
  // Empty, one value, one short of a block, exactly a block, one over, and three full blocks with
  // a fourth begun.
  for (std::size_t count :
       {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1, 3 * block + 17}) {
    const std::vector<double> expected = numbered(count);
    const ChunkedValues list = chunked(expected);
    ASSERT_EQ(list.size(), count);
    // The division rounds up: block + 1 values need 2 blocks, and exactly block values need 1, so
    // filling a block must not already allocate the next.
    EXPECT_EQ(list.block_count(), (count + block - 1) / block) << count;
    EXPECT_EQ(values_of(list), expected) << count;
    for (std::size_t i = 0; i < count; i += 997) EXPECT_EQ(list[i], expected[i]) << i;
    // An empty list has no last value, so back() and the tail are checked only from one value on.
    if (count == 0) continue;
    EXPECT_EQ(list.back(), expected.back());
    // The tail is the last 120 values, or all of them when there are fewer. With block + 1 values
    // it starts in the first block and ends in the second, so the iterators have to cross an edge.
    const std::size_t tail = count > 120 ? count - 120 : 0;
    EXPECT_EQ(
        std::vector<double>(list.begin() + static_cast<std::ptrdiff_t>(tail), list.end()),
        std::vector<double>(expected.begin() + static_cast<std::ptrdiff_t>(tail), expected.end()));
  }
}

TEST(ChunkedValues, EveryBitPatternIsKept) {
  const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                             -0.0,
                             1e308,
                             -1e308,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min()};
  ChunkedValues list;
  // Six values past a full block, so the special values also sit on both sides of an edge.
  for (std::size_t i = 0; i < block + 6; ++i) list.push_back(specials[i % 6]);
  for (std::size_t i = 0; i < list.size(); ++i)
    ASSERT_TRUE(same_bits(list[i], specials[i % 6])) << i;
}

TEST(ChunkedValues, CopiesAreWholeAndMovesLeaveTheSourceEmpty) {
  const std::vector<double> expected = numbered(2 * block + 3);
  ChunkedValues original = chunked(expected);
  ChunkedValues copy = original;
  // Growing the original after the copy shows that the two share no storage: the copy must still
  // end at its own last value.
  original.push_back(99);
  EXPECT_EQ(values_of(copy), expected);
  ChunkedValues moved = std::move(copy);
  EXPECT_EQ(values_of(moved), expected);
  EXPECT_TRUE(copy.empty());  // a list moved from is left empty, not unspecified
  EXPECT_EQ(copy.block_count(), 0u);
  moved = {1, 2};
  EXPECT_EQ(values_of(moved), (std::vector<double>{1, 2}));
}

TEST(ChunkedValues, RefreshOfTheHistoryGivesItsMemoryBack) {
  PressureBench bench;
  // One sample more than a block makes each list hold two blocks, and clearing must release both,
  // not just reset the size.
  for (std::size_t i = 0; i < block + 1; ++i) {
    const double values[psi_resource_count] = {1, 2, 3};
    append_sample(bench.context, values, 2.0 * static_cast<double>(i + 1));
  }
  clear_history(bench.state);
  for (const ChunkedValues& history : bench.state.series_history)
    EXPECT_EQ(history.block_count(), 0u);
  EXPECT_EQ(bench.state.sample_times.block_count(), 0u);
}

// A history over several blocks reads as the same values held in one array would.
TEST(ChunkedValues, LongHistoryViewsAndReportsMatchTheValuesAsAnArray) {
  PressureBench bench;
  const int series = bench.state.choice.count;  // the default: one per core resource
  std::vector<double> arrays[psi_resource_count];
  for (std::size_t i = 0; i < 2 * block + 50; ++i) {
    // Runs through 0, 3.7, 7.4 and so on up to 99.9, repeating after 1000 samples.
    const double v = static_cast<double>((i * 37) % 1000) / 10;
    // The third series gets 1e308 as the first value of its second block.
    const double values[psi_resource_count] = {v, 100 - v, i == block ? 1e308 : v / 3};
    append_sample(bench.context, values, 2.0 * static_cast<double>(i + 1));
    for (int r = 0; r < series; ++r) arrays[r].push_back(values[r]);
  }
  std::string expected = "history (avg10 some-stall %):\n";
  for (int r = 0; r < series; ++r)
    expected += format_sparkline(arrays[r].data(), static_cast<int>(arrays[r].size()),
                                 psi_resources[r].name);
  // The expected text comes from format_sparkline over contiguous arrays, so any difference lies
  // in how the chunked list is read.
  EXPECT_EQ(format_history(bench.state), expected);
  refresh_graph_and_list(bench.context);
  ASSERT_EQ(bench.graph.series.size(), 3u);
  EXPECT_EQ(bench.graph.series[2].values,
            std::vector<double>(arrays[2].end() - graph_window_points, arrays[2].end()));
  const std::size_t count = arrays[0].size();
  // Positions count from 0 and the row's index from 1, so position count - 1 carries index count.
  const SampleRow last = sample_row(bench.state, count - 1);
  EXPECT_EQ(last.index, static_cast<std::int32_t>(count));
  EXPECT_EQ(last.t, 2.0 * static_cast<double>(count));
  EXPECT_EQ(last.values[1], arrays[1].back());
  EXPECT_EQ(bench.sample_list.rows.back().cells[0], std::to_string(count));
}

}  // namespace
