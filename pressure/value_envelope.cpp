// SPDX-License-Identifier: MIT
// The multi-level min/max summary of a list of values and the plot columns read from it.
#include "pressure/value_envelope.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A NaN compares false both ways, so a gap widens nothing. Written as selections, which the
// compiler turns into single min and max instructions of exactly these semantics.
void widen(ValueSpan& span, double min, double max) {
  span.min = min < span.min ? min : span.min;
  span.max = max > span.max ? max : span.max;
}

void widen_by_values(ValueSpan& span, const double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) widen(span, values[i], values[i]);
}

// `spans` holds pairs of a smallest and a largest value.
void widen_by_pairs(ValueSpan& span, const double* spans, std::size_t count) {
  for (std::size_t i = 0; i + 1 < count; i += 2) widen(span, spans[i], spans[i + 1]);
}

}  // namespace

void EnvelopeIndex::push_back(double value) {
  if (levels_.empty()) levels_.emplace_back();
  widen(levels_[0].open, value, value);
  ++count_;
  if (count_ % fan == 0) close_block(0);
}

// The open block of `level` is whole: it joins the level's list and widens the level above.
void EnvelopeIndex::close_block(std::size_t level) {
  const ValueSpan whole = levels_[level].open;
  levels_[level].spans.push_back(whole.min);
  levels_[level].spans.push_back(whole.max);
  levels_[level].open = ValueSpan{};
  if (level + 1 == levels_.size()) levels_.emplace_back();
  widen(levels_[level + 1].open, whole.min, whole.max);
  if (levels_[level].spans.size() % (2 * fan) == 0) close_block(level + 1);
}

void EnvelopeIndex::clear() {
  levels_.clear();
  count_ = 0;
}

// Level 0 holds the spans of 16 values, level 1 those of 16 level-0 blocks, and so on.
void EnvelopeIndex::scan_level(std::size_t level, std::size_t first, std::size_t last,
                               ValueSpan& span) const {
  // A block of the list holds an even number of values, so no pair is split between two.
  static_assert(ChunkedValues::block_values % 2 == 0, "pairs stay in one block");
  levels_[level].spans.for_each_run(2 * first, 2 * last, [&span](const double* run, std::size_t n) {
    widen_by_pairs(span, run, n);
  });
}

// Climbs while a whole block of the level above lies inside the stretch, taking the loose ends
// of each level on the way; whole blocks of a level are all in its list.
ValueSpan EnvelopeIndex::span(const ChunkedValues& values, std::size_t first,
                              std::size_t last) const {
  ValueSpan span;
  std::size_t level = 0;  // 0: the values themselves; k: the list of levels_[k - 1]
  while (true) {
    const std::size_t whole_first = (first + fan - 1) / fan;
    const std::size_t whole_last = last / fan;
    const bool can_climb = level < levels_.size() && whole_first < whole_last;
    const std::size_t low_end = can_climb ? whole_first * fan : last;
    const std::size_t high_start = can_climb ? whole_last * fan : last;
    for (auto [from, to] : {std::pair{first, low_end}, std::pair{high_start, last}}) {
      if (level == 0) {
        values.for_each_run(
            from, to, [&span](const double* run, std::size_t n) { widen_by_values(span, run, n); });
      } else {
        scan_level(level - 1, from, to, span);
      }
    }
    if (!can_climb) return span;
    first = whole_first;
    last = whole_last;
    ++level;
  }
}

void column_envelopes(const ChunkedValues& values, const EnvelopeIndex& index,
                      const std::vector<PlotColumn>& columns,
                      const std::vector<std::size_t>& run_starts,
                      std::vector<ColumnEnvelope>& envelopes) {
  envelopes.resize(columns.size());
  auto next_start = run_starts.begin();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const auto first = static_cast<std::size_t>(columns[c].first);
    const auto last = static_cast<std::size_t>(columns[c].last);
    const ValueSpan span = index.span(values, first, last);
    ColumnEnvelope& envelope = envelopes[c];
    envelope.min = span.min;
    envelope.max = span.max;
    envelope.first = values[first];
    envelope.last = values[last - 1];
    next_start = std::lower_bound(next_start, run_starts.end(), first);
    const bool run_begins = next_start != run_starts.end() && *next_start == first;
    envelope.joins_previous =
        c > 0 && !run_begins && !std::isnan(envelope.first) && !std::isnan(envelopes[c - 1].last);
  }
}
