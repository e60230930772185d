// SPDX-License-Identifier: MIT
// Which points each pixel column of a graph's plot covers, as point_x places them, and what a
// column of many points draws: for each series the span of its values there and the ends that
// join it to its neighbours. A long history then costs one column's work per pixel, not one
// point's.
#pragma once

#include <vector>

// Points first .. last - 1 all lie at `offset` pixels from the plot's left edge.
struct PlotColumn {
  int offset = 0;
  int first = 0;
  int last = 0;
};

// One series in one column: a bar from min to max over the points that are not gaps (none when
// all are), and a line from the previous column's last point to this column's first point
// when `joins_previous`: both are values, and no run ends between them.
struct ColumnEnvelope {
  double min = 0;
  double max = 0;
  double first = 0;  // the value at the column's first point; NaN for a gap
  double last = 0;   // the value at its last point
  bool joins_previous = false;
};

inline bool has_values(const ColumnEnvelope& column) { return column.min <= column.max; }

// The columns of points first .. last - 1 for a view that starts at point `view_start` with
// `step` pixels per point (x_step, > 0), in order, each column one offset: point i lies where
// position_x puts it, at (i - view_start + 0.5) * step truncated toward zero.
std::vector<PlotColumn> plot_columns(double view_start, double step, int first, int last);
