// SPDX-License-Identifier: MIT
// Grouping a graph's visible points into its pixel columns.
#include "toolkit/widgets/plot_columns.h"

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
