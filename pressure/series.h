// SPDX-License-Identifier: MIT
// What is plotted: one resource's line and measure per series, as STALLVIZ_SERIES chooses
// them, and the exact share of time stalled that a line's total= counter gives between reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pressure/psi_line_parse.h"

enum class SeriesMeasure { avg10, avg60, avg300, exact };

struct SeriesSpec {
  int resource = 0;  // row of psi_resources
  PsiLineKind line = PsiLineKind::some;
  SeriesMeasure measure = SeriesMeasure::avg10;
};

constexpr int max_series = 8;

struct SeriesChoice {
  SeriesSpec series[max_series] = {};
  int count = 0;
};

bool same_series(const SeriesSpec& a, const SeriesSpec& b);
bool same_choice(const SeriesChoice& a, const SeriesChoice& b);

// Every resource's "some avg10", in table order: what is plotted when nothing is chosen.
SeriesChoice default_series_choice();
bool is_default_choice(const SeriesChoice& choice);

// "RESOURCE LINE MEASURE", words separated by blanks or tabs, leading and trailing ones
// allowed. False with the reason when a word is unknown, missing or extra, or the resource has
// no such line.
bool parse_series_spec(std::string_view text, SeriesSpec& out, std::string& error);

// Specs separated by ';' (an empty piece, as after a trailing ';', is skipped). False with the
// reason when one is malformed, there are none or more than max_series, or one repeats.
bool parse_series_choice(std::string_view text, SeriesChoice& out, std::string& error);

const char* measure_word(SeriesMeasure measure);

// "memory full exact".
std::string series_name(const SeriesSpec& spec);

// The CSV log's column of a series: "psi_mem_full_exact". The default series' columns are the
// resource table's own.
std::string series_csv_column(const SeriesSpec& spec);

// One read of a line's total= counter (microseconds stalled) and the monotonic time of that
// read. A mark that is not valid stands for a read that failed or found no such line.
struct TotalMark {
  std::uint64_t total_us = 0;
  std::int64_t time_us = 0;
  bool valid = false;
};

// 100 x (total now - total before) / (time now - time before), held inside 0..100. NaN, a gap,
// where there is nothing to compare: either mark not valid, no time passed, or the counter went
// backwards (the cgroup was made anew).
double exact_share_percent(const TotalMark& before, const TotalMark& now);
