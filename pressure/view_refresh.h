// SPDX-License-Identifier: MIT
// Turning the sample history into the graph's series and labels, the list's rows and the
// summary line.
#pragma once

#include <cstddef>
#include <string>

#include "pressure/sample_history.h"
#include "toolkit/widgets/list_view.h"

struct PressureContext;

// A list row as formatted for one sample and the series shown; equal inputs give equal cells.
struct FormattedRow {
  SampleRow sample;
  unsigned shown = 0;  // bit k: chosen series k is shown
  ListRow row;
};

constexpr int graph_window_points = 120;

// The "Top:" text read as a decimal integer (leading blanks and sign allowed), limited to 1..100.
int parse_row_limit(const std::string& text);

std::string format_summary(const PressureState& state);

// The list's columns: the sample number, its time and each selected resource.
void set_list_columns(ListView& list, const PressureState& state);

// Rebuilds graph, list and summary; the caller redraws.
void refresh_graph_and_list(PressureContext& context);
