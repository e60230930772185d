// SPDX-License-Identifier: MIT
// Kept points for a graph in a test: each column's envelope walked from a function of the
// series and the point, gaps (NaN) left out of the bars and joining nothing.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/widgets/graph.h"

// `count` points of value(series, i), labelled "p<index>".
inline KeptPoints kept_walk(int count, std::function<double(int series, int index)> value) {
  KeptPoints kept;
  kept.count = count;
  kept.envelopes = [value](int series, const std::vector<PlotColumn>& columns,
                           std::vector<ColumnEnvelope>& envelopes) {
    envelopes.assign(columns.size(), ColumnEnvelope{});
    for (std::size_t c = 0; c < columns.size(); ++c) {
      ColumnEnvelope& e = envelopes[c];
      e.min = HUGE_VAL;
      e.max = -HUGE_VAL;
      for (int i = columns[c].first; i < columns[c].last; ++i) {
        e.min = std::fmin(e.min, value(series, i));
        e.max = std::fmax(e.max, value(series, i));
      }
      e.first = value(series, columns[c].first);
      e.last = value(series, columns[c].last - 1);
      e.joins_previous = c > 0 && !std::isnan(e.first) && !std::isnan(envelopes[c - 1].last);
    }
  };
  kept.label = [](int i) { return "p" + std::to_string(i); };
  return kept;
}
