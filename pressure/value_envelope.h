// SPDX-License-Identifier: MIT
// The smallest and largest value over any stretch of a long list of values, gaps (NaN) left
// out, read from a summary kept beside the list: the span of every block of 16 values, of 16
// such blocks, and so on, each level in 64 kB blocks like the values, about one byte per value.
// A stretch then costs at most 15 values or blocks at each end of each level, whatever its
// length, and a graph's columns of a week cost what those of an hour cost.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "pressure/chunked_values.h"
#include "toolkit/widgets/plot_columns.h"

// Empty (min > max) when the stretch holds no value.
struct ValueSpan {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
};

class EnvelopeIndex {
 public:
  static constexpr std::size_t fan = 16;

  // Takes the value just appended to the list the index summarises.
  void push_back(double value);
  void clear();
  std::size_t size() const { return count_; }

  // Over values[first .. last - 1]; `values` is the list this index summarises
  // (values.size() == size()), and first <= last <= size().
  ValueSpan span(const ChunkedValues& values, std::size_t first, std::size_t last) const;

 private:
  // The spans of the whole blocks of one level, block i's smallest value at 2i and its largest
  // at 2i + 1, and the span of the block being filled.
  struct Level {
    ChunkedValues spans;
    ValueSpan open;
  };

  void close_block(std::size_t level);
  void scan_level(std::size_t level, std::size_t first, std::size_t last, ValueSpan& span) const;

  std::vector<Level> levels_;
  std::size_t count_ = 0;
};

// One series' envelope in each of `columns` (ascending and adjacent, as plot_columns gives
// them). `run_starts`, ascending, are the points that begin a run after another one ended: no
// line joins such a point to the one before it.
void column_envelopes(const ChunkedValues& values, const EnvelopeIndex& index,
                      const std::vector<PlotColumn>& columns,
                      const std::vector<std::size_t>& run_starts,
                      std::vector<ColumnEnvelope>& envelopes);
