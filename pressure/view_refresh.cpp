// SPDX-License-Identifier: MIT
// Turning the sample history into the graph's series and labels, the list's rows and the
// summary line.
#include "pressure/view_refresh.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pressure/bursts.h"
#include "pressure/fixed_decimal.h"
#include "pressure/history_points.h"
#include "pressure/pressure_context.h"
#include "pressure/resources.h"
#include "pressure/sample_history.h"
#include "pressure/text_format.h"
#include "toolkit/sizes.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

// The entry's initial text, used when no entry is bound.
static const char* const default_row_limit_text = "20";

int parse_row_limit(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < 1) return 1;
  if (value > 100) return 100;
  return static_cast<int>(value);
}

// The same series come back every tick: their storage is refilled, not built anew, and ends
// exactly as a cleared graph given `add_series` would hold it.
static void set_series(GraphSeries& series, const SeriesTexts& texts, int k,
                       const ChunkedValues& history, std::size_t first) {
  if (series.name != texts.names[k]) series.name = texts.names[k];
  series.color = texts.colors[k];
  series.kind = SeriesKind::line;
  series.values.assign(history.begin() + static_cast<std::ptrdiff_t>(first), history.end());
  series.candles.clear();
  series.up_color = GraphSeries{}.up_color;
  series.down_color = GraphSeries{}.down_color;
}

// The graph's series, one per shown series of the choice, each filled by `fill` with the
// choice's index k.
template <typename Fill>
static void set_shown_series(GraphWidget& graph, const PressureState& state, Fill fill) {
  std::size_t count = 0;
  for (int k = 0; k < state.choice.count; ++k) {
    if (!series_shown(state, k)) continue;
    if (count == graph.series.size()) graph.series.emplace_back();
    fill(graph.series[count++], k);
  }
  graph.series.resize(count);
}

// "2 x position" seconds on every position that is a multiple of `spacing`, else empty.
static void set_x_label(std::string& label, std::size_t position, std::size_t spacing) {
  if (position % spacing != 0) {
    label.clear();
    return;
  }
  char text[24];
  std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, 2 * position);
  *end.ptr++ = 's';
  label.assign(text, end.ptr);
}

// The bursts of selected resources whose place lies among the window's points, which start at
// `first`; the history keeps them in time order, so the walk back stops at the window's start.
static void set_burst_marks(GraphWidget& graph, const PressureState& state, std::size_t first) {
  graph.marks.clear();
  std::size_t begin = state.bursts.size();
  double position = 0;
  while (begin > 0 && (!burst_position(state, state.bursts[begin - 1], position) ||
                       position >= static_cast<double>(first)))
    --begin;
  for (std::size_t i = begin; i < state.bursts.size(); ++i) {
    const BurstEvent& burst = state.bursts[i];
    if (!state.selected[burst.resource] || !burst_position(state, burst, position)) continue;
    if (position < static_cast<double>(first)) continue;
    graph.marks.push_back(GraphMark{position - static_cast<double>(first),
                                    psi_resources[burst.resource].series_color});
  }
}

// Every sample, read where the history keeps it: each pixel column takes the envelope of its
// samples from the series' summary, and each label the local time of its sample. Nothing is
// copied, however long the history.
static void refresh_whole_graph(GraphWidget& graph, const PressureState& state) {
  graph.view_start = 0;
  graph.view_count = 0;
  std::vector<int> shown;  // the choice's index of each graph series
  set_shown_series(graph, state, [&](GraphSeries& series, int k) {
    set_series(series, state.texts, k, state.series_history[to_size(k)], state.sample_times.size());
    shown.push_back(k);
  });
  graph.x_labels.clear();
  graph.marks.clear();
  graph.kept = history_points(state, shown);
}

static void refresh_graph(GraphWidget& graph, const PressureState& state) {
  if (state.calendar_times) {
    refresh_whole_graph(graph, state);
    return;
  }
  if (reads_kept_points(graph)) graph.kept = KeptPoints{};
  graph.view_start = 0;
  graph.view_count = 0;
  std::size_t n = state.sample_times.size();
  const std::size_t window = graph_window_points;
  std::size_t first = n > window ? n - window : 0;
  set_shown_series(graph, state, [&](GraphSeries& series, int k) {
    set_series(series, state.texts, k, state.series_history[to_size(k)], first);
  });
  // The graph shows all of the window's points; labels a multiple of its step apart are all
  // drawn, and stay on their samples as the window moves on.
  const std::size_t spacing =
      x_label_spacing(x_label_step(plot_width(graph), static_cast<double>(n - first)));
  graph.x_labels.resize(n - first);
  for (std::size_t position = first; position < n; ++position)
    set_x_label(graph.x_labels[position - first], position, spacing);
  set_burst_marks(graph, state, first);
}

// Each cell as a 64-byte buffer holds it; an int32 index always fits.
static ListRow format_sample_row(const PressureState& state, const SampleRow& sample) {
  ListRow row;
  row.cells.emplace_back();
  append_decimal(row.cells.back(), sample.index);
  row.cells.emplace_back();
  append_fixed(row.cells.back(), sample.t, 1);
  cut_piece(row.cells.back(), 0, 64);
  for (int k = 0; k < state.choice.count; ++k) {
    if (!series_shown(state, k)) continue;
    row.cells.emplace_back();
    if (std::isnan(sample.values[k])) continue;  // a gap: the cell stays empty
    append_percent(row.cells.back(), sample.values[k]);
    cut_piece(row.cells.back(), 0, 64);
  }
  return row;
}

static bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Bit k set when chosen series k is shown: what, beside its sample, a formatted row depends on.
static unsigned shown_series(const PressureState& state) {
  unsigned shown = 0;
  for (int k = 0; k < state.choice.count; ++k)
    if (series_shown(state, k)) shown |= 1u << k;
  return shown;
}

static bool formats_alike(const FormattedRow& f, unsigned shown, int series,
                          const SampleRow& sample) {
  if (f.sample.index != sample.index || f.shown != shown || !same_bits(f.sample.t, sample.t))
    return false;
  for (int k = 0; k < series; ++k)
    if (!same_bits(f.sample.values[k], sample.values[k])) return false;
  return true;
}

static void format_into(FormattedRow& f, const PressureState& state, unsigned shown,
                        const SampleRow& sample) {
  f.sample = sample;
  f.shown = shown;
  f.row = format_sample_row(state, sample);
}

// Between two ticks the shown rows move up by one and a new one comes in: the rows formatted
// before are moved to their new places and only the others are formatted, since formatting
// the numbers again would cost more than all the rest of the refresh.
static void update_formatted_rows(std::vector<FormattedRow>& formatted, const PressureState& state,
                                  std::size_t from, std::size_t to) {
  const unsigned shown = shown_series(state);
  const int series = state.choice.count;
  if (from < to) {
    const SampleRow first = sample_row(state, from);
    auto found = std::find_if(formatted.begin(), formatted.end(), [&](const FormattedRow& f) {
      return formats_alike(f, shown, series, first);
    });
    formatted.erase(formatted.begin(), found == formatted.end() ? formatted.begin() : found);
  }
  formatted.resize(to - from);
  for (std::size_t i = from; i < to; ++i) {
    FormattedRow& f = formatted[i - from];
    const SampleRow sample = sample_row(state, i);
    if (!formats_alike(f, shown, series, sample)) format_into(f, state, shown, sample);
  }
}

static void set_column(ListView& list, std::size_t slot, const std::string& title, int width) {
  if (slot == list.columns.size()) list.columns.emplace_back();
  ListColumn& column = list.columns[slot];
  if (column.title != title) column.title = title;
  column.width = width;
}

void set_list_columns(ListView& list, const PressureState& state) {
  std::size_t count = 0;
  set_column(list, count++, "SAMPLE", 70);
  set_column(list, count++, "T(s)", 80);
  for (int k = 0; k < state.choice.count; ++k)
    if (series_shown(state, k))
      set_column(list, count++, state.texts.column_titles[k], 120);
  list.columns.resize(count);
}

static void refresh_list(ListView& list, const PressureState& state, const std::string& top_text,
                         std::vector<FormattedRow>& formatted) {
  list.selected = 0;
  list.top_row = 0;
  set_list_columns(list, state);
  std::size_t limit = static_cast<std::size_t>(parse_row_limit(top_text));
  std::size_t count = state.sample_times.size();
  update_formatted_rows(formatted, state, count > limit ? count - limit : 0, count);
  // Assigning over the rows before reuses their strings' storage.
  list.rows.resize(formatted.size());
  for (std::size_t i = 0; i < formatted.size(); ++i) list.rows[i].cells = formatted[i].row.cells;
}

std::string format_summary(const PressureState& state) {
  if (state.sample_count == 0) return "(no samples yet)";
  std::string text = state.data_is_live ? "live: " : state.calendar_times ? "log: " : "mock: ";
  append_decimal(text, state.sample_count);
  text += " samples";
  for (int k = 0; k < state.choice.count; ++k) {
    MinMax range;
    if (!series_shown(state, k) || !history_range(state, k, range)) continue;
    const std::size_t start = text.size();
    text += "; ";
    text += state.texts.labels[k];
    text += " min ";
    append_percent(text, range.min);
    text += " max ";
    append_percent(text, range.max);
    cut_piece(text, start, 256);
  }
  text += format_burst_counts(state);
  return cut_text(std::move(text), 1023);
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
