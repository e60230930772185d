// SPDX-License-Identifier: MIT
// The sample history: invariants, the console line and the status text of append_sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "pressure/sample_history.h"
#include "tests/pressure/pressure_bench.h"

namespace {

// Position i must mean the same sample in every series and in the times, which holds only while
// all these lists are sample_count long.
void expect_lengths_match(const PressureState& state) {
  for (const auto& history : state.series_history)
    EXPECT_EQ(history.size(), static_cast<std::size_t>(state.sample_count));
  EXPECT_EQ(state.sample_times.size(), static_cast<std::size_t>(state.sample_count));
}

// The array is in resource order, so series 0 is cpu, 1 is memory and 2 is io in the checks below.
void append(PressureBench& bench, double cpu, double memory, double io, double t) {
  const double values[psi_resource_count] = {cpu, memory, io};
  append_sample(bench.context, values, t);
}

// The selection decides what is shown, not what is stored: cpu is unselected for the second and
// third samples, yet its list must still hold 4 and 7.
TEST(SampleHistory, EveryListGrowsWithSampleCountWhateverIsSelected) {
  PressureBench bench;
  append(bench, 1, 2, 3, 2);
  bench.select(false, true, false);
  append(bench, 4, 5, 6, 4);
  bench.select(false, false, false);
  append(bench, 7, 8, 9, 6);
  EXPECT_EQ(bench.state.sample_count, 3);
  expect_lengths_match(bench.state);
  EXPECT_EQ(values_of(bench.state.series_history[0]), (std::vector<double>{1, 4, 7}));
  EXPECT_EQ(values_of(bench.state.series_history[2]), (std::vector<double>{3, 6, 9}));
  const SampleRow last = sample_row(bench.state, bench.state.sample_times.size() - 1);
  EXPECT_EQ(last.index, 3);
  EXPECT_EQ(last.t, 6);
  EXPECT_EQ(last.values[1], 8);
}

// Clearing drops the samples only. The watch's start, its on state and the has_reading flags
// describe the running watch and must survive.
TEST(SampleHistory, IndexRestartsAtOneAfterClear) {
  PressureBench bench;
  append(bench, 1, 1, 1, 2);
  append(bench, 1, 1, 1, 4);
  bench.state.watch_start = 42;
  bench.state.live_watch_on = true;
  bench.state.has_reading[1] = true;
  clear_history(bench.state);
  EXPECT_EQ(bench.state.sample_count, 0);
  expect_lengths_match(bench.state);
  EXPECT_EQ(bench.state.watch_start, 42);
  EXPECT_TRUE(bench.state.live_watch_on);
  EXPECT_TRUE(bench.state.has_reading[1]);
  append(bench, 1, 1, 1, 6);
  EXPECT_EQ(sample_row(bench.state, 0).index, 1);
  EXPECT_EQ(bench.status_label.text, "sample 1: cpu 1.00% memory 1.00% io 1.00%");
}

// The time takes 7 columns with one decimal and each selected value 13 with two, so 123.45 prints
// as 123.5. An unselected resource leaves no empty column: memory moves up to where cpu stood.
TEST(SampleHistory, SampleLineAndStatusFollowTheSelection) {
  PressureBench bench;
  append(bench, 0.5, 0.2, 3.0, 6.0);
  EXPECT_EQ(bench.output.fresh(), "    6.0        0.50%        0.20%        3.00%\n");
  EXPECT_EQ(bench.status_label.text, "sample 1: cpu 0.50% memory 0.20% io 3.00%");
  bench.select(false, true, true);
  append(bench, 0.5, 12.25, 100.0, 123.45);
  EXPECT_EQ(bench.output.fresh(), "  123.5       12.25%      100.00%\n");
  EXPECT_EQ(bench.status_label.text, "sample 2: memory 12.25% io 100.00%");
}

TEST(SampleHistory, NoSelectionStillRecordsButPrintsNoLine) {
  PressureBench bench;
  bench.select(false, false, false);
  append(bench, 1, 2, 3, 2);
  EXPECT_EQ(bench.state.sample_count, 1);
  expect_lengths_match(bench.state);
  EXPECT_EQ(bench.output.all(), "");
  EXPECT_EQ(bench.status_label.text, "sample 1: no resources selected");
}

TEST(SampleHistory, DeselectAndReselectLosesNoValues) {
  PressureBench bench;
  append(bench, 1, 10, 100, 2);
  // The value 20 arrives while memory is unselected and must still be there once it is selected
  // again.
  bench.set_check(1, false);
  append(bench, 2, 20, 200, 4);
  bench.set_check(1, true);
  append(bench, 3, 30, 300, 6);
  EXPECT_EQ(values_of(bench.state.series_history[1]), (std::vector<double>{10, 20, 30}));
  expect_lengths_match(bench.state);
  EXPECT_EQ(bench.sample_list.rows.size(), 2u);  // the refresh ran before the third sample
}

// Nothing is clamped to 0 to 100, and a negative time is accepted as well.
TEST(SampleHistory, OutOfRangeValuesAreStoredAndPrintedUnchanged) {
  PressureBench bench;
  append(bench, -3.5, 150, 0, -1);
  EXPECT_EQ(bench.state.series_history[0].back(), -3.5);
  EXPECT_EQ(bench.state.series_history[1].back(), 150);
  EXPECT_EQ(bench.output.all(), "   -1.0       -3.50%      150.00%        0.00%\n");
  EXPECT_EQ(bench.status_label.text, "sample 1: cpu -3.50% memory 150.00% io 0.00%");
}

TEST(SampleHistory, StatusPiecesKeepTheirSixtyFourByteLimit) {
  PressureBench bench;
  bench.select(true, false, false);
  append(bench, 1e100, 0, 0, 2);
  // the number alone has 104 characters; its piece keeps 63
  EXPECT_EQ(bench.status_label.text.substr(0, 9), "sample 1:");
  // The prefix "sample 1:" takes 9 characters. The piece, its leading space included, keeps 63,
  // which with the terminating null fill 64 bytes.
  EXPECT_EQ(bench.status_label.text.size(), 9u + 63u);
  EXPECT_EQ(bench.status_label.text.substr(9, 6), " cpu 1");
}

TEST(SampleHistory, MinMaxCoversTheWholeHistory) {
  PressureBench bench;
  // Both extremes lie inside the list, so taking the first or last value as a bound would fail.
  for (double v : {3.0, -1.0, 7.5, 2.0}) append(bench, v, 0, 0, 0);
  MinMax range = history_min_max(bench.state, 0);
  EXPECT_EQ(range.min, -1.0);
  EXPECT_EQ(range.max, 7.5);
}

// What walking the list once from its first value gives, gaps (NaN) left out, compared bit for
// bit below.
MinMax walked(const std::vector<double>& history) {
  // Returned as it is when the list is empty or holds only NaN.
  MinMax range;
  bool found = false;
  for (double value : history) {
    // A NaN taken as the first value would stay as both bounds, since every later comparison with
    // it is false.
    if (std::isnan(value)) continue;
    // The first real value sets both bounds. The strict comparisons below then replace a bound
    // only by a truly smaller or larger value, so 0.0 followed by -0.0 keeps 0.0.
    if (!found) range = MinMax{value, value};
    found = true;
    if (value < range.min) range.min = value;
    if (value > range.max) range.max = value;
  }
  return range;
}

// Needed to tell 0.0 from -0.0, which the sequences of zeros below depend on.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(SampleHistory, MinMaxKeptWhileAppendingEqualsTheWalk) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> sequences = {
      {3, -1, 7.5, 2, 7.5, -1},
      {nan, 1, -2},  // a gap first is no bound
      {1, nan, -2, nan, 5},
      {0.0, -0.0, 0.0},  // equal zeros: the first one seen stays
      {-0.0, 0.0},
      {-inf, 1e300, inf, -1e300},
  };
  for (const auto& values : sequences) {
    PressureBench bench;
    std::vector<double> seen;
    for (double v : values) {
      append(bench, v, -v, 0, 0);
      seen.push_back(v);
      // Compared after each append, not just at the end, so a bound that is wrong for a while and
      // later overwritten is still caught. After a leading NaN both sides must give the default
      // MinMax.
      MinMax kept = history_min_max(bench.state, 0);
      MinMax expected = walked(seen);
      EXPECT_TRUE(same_bits(kept.min, expected.min) && same_bits(kept.max, expected.max))
          << "after " << seen.size() << " values of sequence starting " << values.front();
    }
    // Bounds left over from before the clear would show here: after the first sequence a minimum
    // of -1 would survive the 42.
    clear_history(bench.state);
    append(bench, 42, 0, 0, 0);
    EXPECT_EQ(history_min_max(bench.state, 0).min, 42);
    EXPECT_EQ(history_min_max(bench.state, 0).max, 42);
  }
}

TEST(SampleHistory, MinMaxOfAHistoryFilledDirectlyIsWalked) {
  PressureBench bench;
  append(bench, 5, 0, 0, 0);
  // The list is replaced without append_sample, so the bounds of 5 and 5 from the earlier sample
  // no longer describe it and must not be returned.
  bench.state.series_history[0] = {9, -4, 2};
  EXPECT_EQ(history_min_max(bench.state, 0).min, -4);
  EXPECT_EQ(history_min_max(bench.state, 0).max, 9);
  // The list is now 9, -4, 2, 12. Extending the old bounds of 5 would give 5 and 12 instead of -4
  // and 12.
  append(bench, 12, 0, 0, 0);  // the next sample follows the list as it now is
  EXPECT_EQ(history_min_max(bench.state, 0).min, -4);
  EXPECT_EQ(history_min_max(bench.state, 0).max, 12);
}

TEST(SampleHistory, MissingStatusLabelIsSkipped) {
  PressureBench bench;
  // Without a label the sample must still be recorded, and the bench's own label keeps its initial
  // text.
  bench.context.status_label = nullptr;
  append(bench, 1, 2, 3, 2);
  EXPECT_EQ(bench.state.sample_count, 1);
  EXPECT_EQ(bench.status_label.text, "Label");
}

}  // namespace
