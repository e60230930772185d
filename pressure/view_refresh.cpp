// Turning the sample history into the graph's series and labels, the list's rows and the
// summary line.
#include "pressure/view_refresh.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pressure/pressure_context.h"
#include "pressure/sample_history.h"
#include "pressure/text_format.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

static const char* const series_names[psi_resource_count] = {
    "cpu some avg10", "memory some avg10", "io some avg10"};
static const Rgb series_colors[psi_resource_count] = {{200, 30, 30}, {30, 120, 200}, {30, 160, 60}};
static const char* const column_titles[psi_resource_count] = {"CPU%", "MEM%", "IO%"};

// The entry's initial text, used when no entry is bound.
static const char* const default_row_limit_text = "20";

int parse_row_limit(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < 1) return 1;
  if (value > 100) return 100;
  return static_cast<int>(value);
}

static void refresh_graph(GraphWidget& graph, const PressureState& state) {
  graph.series.clear();
  graph.view_start = 0;
  graph.view_count = 0;
  std::size_t n = state.avg10_history[0].size();
  const std::size_t window = graph_window_points;
  std::size_t first = n > window ? n - window : 0;
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.selected[r]) continue;
    const std::vector<double>& history = state.avg10_history[r];
    std::vector<double> shown(history.begin() + static_cast<long>(first), history.end());
    add_series(graph, series_names[r], series_colors[r], shown);
  }
  graph.x_labels.clear();
  for (std::size_t position = first; position < n; ++position)
    graph.x_labels.push_back(position % 10 == 0 ? format_text("%zus", 2 * position) : "");
}

static ListRow format_sample_row(const PressureState& state, const SampleRow& sample) {
  ListRow row;
  row.cells.push_back(format_piece(64, "%ld", static_cast<long>(sample.index)));
  row.cells.push_back(format_piece(64, "%.1f", sample.t));
  for (int r = 0; r < psi_resource_count; ++r)
    if (state.selected[r]) row.cells.push_back(format_piece(64, "%.2f%%", sample.avg10[r]));
  return row;
}

static bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

static bool formats_alike(const FormattedRow& f, const PressureState& state,
                          const SampleRow& sample) {
  if (f.sample.index != sample.index || !same_bits(f.sample.t, sample.t)) return false;
  for (int r = 0; r < psi_resource_count; ++r)
    if (f.selected[r] != state.selected[r] || !same_bits(f.sample.avg10[r], sample.avg10[r]))
      return false;
  return true;
}

// Between two ticks most shown rows stay the same, and formatting their numbers again would
// cost more than all the rest of the refresh.
static ListRow row_for(const PressureState& state, const SampleRow& sample,
                       const std::vector<FormattedRow>& formatted_before,
                       std::vector<FormattedRow>& formatted_now) {
  FormattedRow f;
  f.sample = sample;
  for (int r = 0; r < psi_resource_count; ++r) f.selected[r] = state.selected[r];
  auto found = std::find_if(formatted_before.begin(), formatted_before.end(),
                            [&](const FormattedRow& b) { return formats_alike(b, state, sample); });
  f.row = found != formatted_before.end() ? found->row : format_sample_row(state, sample);
  formatted_now.push_back(f);
  return f.row;
}

static void refresh_list(ListView& list, const PressureState& state, const std::string& top_text,
                         std::vector<FormattedRow>& formatted_before) {
  list.rows.clear();
  list.selected = 0;
  list.top_row = 0;
  list.columns.clear();
  add_column(list, "SAMPLE", 70);
  add_column(list, "T(s)", 80);
  for (int r = 0; r < psi_resource_count; ++r)
    if (state.selected[r]) add_column(list, column_titles[r], 120);
  std::size_t limit = static_cast<std::size_t>(parse_row_limit(top_text));
  std::size_t count = state.sample_rows.size();
  std::vector<FormattedRow> formatted_now;
  for (std::size_t i = count > limit ? count - limit : 0; i < count; ++i)
    list.rows.push_back(row_for(state, state.sample_rows[i], formatted_before, formatted_now));
  formatted_before.swap(formatted_now);
}

std::string format_summary(const PressureState& state) {
  if (state.sample_count == 0) return "(no samples yet)";
  std::string text = format_piece(256, "%s", state.data_is_live ? "live" : "mock");
  text += format_piece(256, ": %ld samples", static_cast<long>(state.sample_count));
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!state.selected[r] || state.avg10_history[r].empty()) continue;
    MinMax range = history_min_max(state, r);
    text += format_piece(256, "; %s min %.2f%% max %.2f%%", psi_resource_names[r], range.min,
                         range.max);
  }
  return cut_text(text, 1023);
}

void refresh_graph_and_list(PressureContext& context) {
  const PressureState& state = *context.state;
  if (context.graph) refresh_graph(*context.graph, state);
  if (context.sample_list)
    refresh_list(*context.sample_list, state,
                 context.top_entry ? context.top_entry->text : default_row_limit_text,
                 context.formatted_rows);
  if (context.summary_label) set_text(*context.summary_label, format_summary(state));
}
