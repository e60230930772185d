// SPDX-License-Identifier: MIT
// Which points each pixel column of a graph's plot covers, as point_x places them, and what a
// column of many points draws: for each series the span of its values there and the ends that
// join it to its neighbours. A long history then costs one column's work per pixel, not one
// point's.
#pragma once

#include <cstddef>
#include <vector>

// Points first .. last - 1 all lie at `offset` pixels from the plot's left edge.
struct PlotColumn {
  int offset = 0;
  int first = 0;
  int last = 0;
};

inline bool operator==(const PlotColumn& a, const PlotColumn& b) {
  return a.offset == b.offset && a.first == b.first && a.last == b.last;
}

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

// A straight line from (xa, value va) to (xb, value vb): x in pixels, the values where the
// plot's vertical range places them.
struct PlotStroke {
  int xa = 0;
  double va = 0;
  int xb = 0;
  double vb = 0;
};

// What columns draw: a bar for each column whose values differ, and a line from each column
// that the next one joins to it.
struct ColumnStrokes {
  std::vector<PlotStroke> bars;
  std::vector<PlotStroke> joins;
};

// The strokes of `columns` with `envelopes`, the columns `left` pixels from the widget's edge.
void column_strokes(const std::vector<PlotColumn>& columns,
                    const std::vector<ColumnEnvelope>& envelopes, int left, ColumnStrokes& strokes);

// The columns of points first .. last - 1 for a view that starts at point `view_start` with
// `step` pixels per point (x_step, > 0), in order, each column one offset: point i lies where
// position_x puts it, at (i - view_start + 0.5) * step truncated toward zero.
std::vector<PlotColumn> plot_columns(double view_start, double step, int first, int last);

// `columns` split where a run begins inside one (`run_starts`, ascending): the points from the
// run's first on make a column of their own at the same offset, so that no bar spans two runs.
void split_at_run_starts(std::vector<PlotColumn>& columns,
                         const std::vector<std::size_t>& run_starts);
