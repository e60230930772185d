// Turning the sample history into the graph's series and labels, the list's rows and the
// summary line.
#pragma once

#include <string>

struct PressureContext;
struct PressureState;

constexpr int graph_window_points = 120;

// The "Top:" text read as a decimal integer (leading blanks and sign allowed), limited to 1..100.
int parse_row_limit(const std::string& text);

std::string format_summary(const PressureState& state);

// Rebuilds graph, list and summary; the caller redraws.
void refresh_graph_and_list(PressureContext& context);
