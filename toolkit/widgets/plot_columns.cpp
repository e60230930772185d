// SPDX-License-Identifier: MIT
// Grouping a graph's visible points into its pixel columns, and what the columns draw.
#include "toolkit/widgets/plot_columns.h"

#include <algorithm>
#include <cmath>

#include "toolkit/widgets/graph.h"

namespace {

// The offset position_x gives point i, without the plot's left edge.
double offset_of(int i, double view_start, double step) {
  return trunc_for_pixel((i - view_start + 0.5) * step);
}

// The first point after `from` (first .. last) whose offset passes `offset`. The offset grows
// with the point, so an estimate from the inverse is corrected by a step or two either way.
int end_of_column(int from, int last, double offset, double view_start, double step) {
  double guess = std::ceil((offset + 1) / step + view_start - 0.5);
  int end = guess > last ? last : guess < from + 1 ? from + 1 : static_cast<int>(guess);
  while (end > from + 1 && offset_of(end - 1, view_start, step) > offset) --end;
  while (end < last && offset_of(end, view_start, step) <= offset) ++end;
  return end;
}

}  // namespace

std::vector<PlotColumn> plot_columns(double view_start, double step, int first, int last) {
  std::vector<PlotColumn> columns;
  for (int i = first; i < last;) {
    const double offset = offset_of(i, view_start, step);
    const int end = end_of_column(i, last, offset, view_start, step);
    columns.push_back(PlotColumn{truncate_pixel(offset), i, end});
    i = end;
  }
  return columns;
}

void column_strokes(const std::vector<PlotColumn>& columns,
                    const std::vector<ColumnEnvelope>& envelopes, int left,
                    ColumnStrokes& strokes) {
  strokes.bars.clear();
  strokes.joins.clear();
  for (std::size_t c = 0; c < columns.size() && c < envelopes.size(); ++c) {
    const ColumnEnvelope& column = envelopes[c];
    const int x = left + columns[c].offset;
    if (column.joins_previous)
      strokes.joins.push_back(
          PlotStroke{left + columns[c - 1].offset, envelopes[c - 1].last, x, column.first});
    // A column of one value draws no bar, as a line series draws no single point: the lines
    // that join it show it.
    if (column.max > column.min) strokes.bars.push_back(PlotStroke{x, column.max, x, column.min});
  }
}

void split_at_run_starts(std::vector<PlotColumn>& columns,
                         const std::vector<std::size_t>& run_starts) {
  if (columns.empty() || run_starts.empty()) return;
  std::vector<PlotColumn> split;
  split.reserve(columns.size() + run_starts.size());
  auto start = std::upper_bound(run_starts.begin(), run_starts.end(),
                                static_cast<std::size_t>(columns.front().first));
  for (PlotColumn column : columns) {
    for (; start != run_starts.end() && *start < static_cast<std::size_t>(column.last); ++start) {
      const int at = static_cast<int>(*start);
      if (at <= column.first) continue;  // the column begins with the run already
      split.push_back(PlotColumn{column.offset, column.first, at});
      column.first = at;
    }
    split.push_back(column);
  }
  columns.swap(split);
}
