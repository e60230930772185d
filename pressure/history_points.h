// SPDX-License-Identifier: MIT
// A history of calendar times as the graph's kept points: each pixel column's envelope read
// from the series' summaries, each label the local time of its sample. The graph then draws
// every sample without a copy of one.
#pragma once

#include <vector>

#include "pressure/sample_history.h"
#include "toolkit/widgets/graph.h"

// The points of the history's series `shown` (the choice's index of each graph series, in the
// graph's order). They read `state` as it is when the graph draws; their count and revision
// are the history's now, so the caller makes them anew whenever the history changes.
KeptPoints history_points(const PressureState& state, const std::vector<int>& shown);
