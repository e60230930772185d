// SPDX-License-Identifier: MIT
// The graph's kept points over a history, and the envelopes a draw read, kept for the next.
#include "pressure/history_points.h"

#include <memory>

#include "pressure/sources/replay_text.h"
#include "toolkit/sizes.h"

namespace {

// The envelopes each series' columns had at the last draw, and of which history: a redraw of
// the same view (the crosshair moved, the window exposed, another widget changed) asks for the
// same columns again, and reading them anew from a long history costs a few cache misses a
// column.
struct EnvelopeMemo {
  std::int32_t sample_count = -1;
  std::uint64_t generation = 0;
  std::vector<PlotColumn> columns[max_series];
  std::vector<ColumnEnvelope> envelopes[max_series];
};

// Series k's envelopes in `columns`, from the memo where it holds them. A single column (a
// range, a legend's last value, a read-out) is quick to read and is not kept.
void memoised_envelopes(EnvelopeMemo& memo, const PressureState& state, std::size_t k, int series,
                        const std::vector<PlotColumn>& columns,
                        std::vector<ColumnEnvelope>& envelopes) {
  const auto slot = to_size(series);
  const bool same_history =
      memo.sample_count == state.sample_count && memo.generation == state.history_generation;
  if (columns.size() > 1 && same_history && memo.columns[slot] == columns) {
    envelopes = memo.envelopes[slot];
    return;
  }
  column_envelopes(state.series_history[k], state.series_envelopes[k], columns, state.run_starts,
                   envelopes);
  if (columns.size() <= 1) return;
  if (!same_history) memo = EnvelopeMemo{state.sample_count, state.history_generation, {}, {}};
  memo.columns[slot] = columns;
  memo.envelopes[slot] = envelopes;
}

}  // namespace

KeptPoints history_points(const PressureState& state, const std::vector<int>& shown) {
  KeptPoints kept;
  const std::size_t n = state.sample_times.size();
  kept.count = static_cast<int>(n);
  kept.run_starts = state.run_starts;
  auto memo = std::make_shared<EnvelopeMemo>();
  kept.envelopes = [&state, shown, memo](int series, const std::vector<PlotColumn>& columns,
                                         std::vector<ColumnEnvelope>& envelopes) {
    memoised_envelopes(*memo, state, to_size(shown[to_size(series)]), series, columns, envelopes);
  };
  const bool with_date =
      n > 0 && spans_days(sample_calendar_time(state, 0), sample_calendar_time(state, n - 1));
  kept.label = [&state, with_date](int i) {
    return format_x_label(sample_calendar_time(state, to_size(i)), with_date);
  };
  return kept;
}
