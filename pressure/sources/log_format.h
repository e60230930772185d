// SPDX-License-Identifier: MIT
// The lines of the log stallviz writes (frame/csv_logger.h): the header that names its series'
// columns, and the rows, each a UTC timestamp, the app, and "sample" with one cell per column
// or "shutdown" with every cell empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pressure/series.h"

// "timestamp,app,event" and then the CSV column of each series, as the log starts.
std::string log_header(const SeriesChoice& columns);

// The series a header line names, in its order. A trailing carriage return is allowed, as the
// writer's own check of an existing header allows it. False when the line is no such header: a
// column that is no series' column, a series named twice, none, or more than max_series.
bool parse_log_header(std::string_view line, SeriesChoice& columns);

enum class LogRowKind {
  sample,
  run_end,  // a "shutdown" row: the samples after it belong to another run
};

struct LogRow {
  LogRowKind kind = LogRowKind::sample;
  std::int64_t time = 0;      // seconds since the epoch
  double values[max_series];  // the first column_count are set; NaN for an empty cell
};

// One line (without its newline; a trailing carriage return is allowed) of a log with
// `column_count` value columns. False, with `row` in no defined state, when it is not a row
// the writer could have written.
bool parse_log_row(std::string_view line, int column_count, LogRow& row);

// "2024-03-05T17:04:09Z" (exactly that shape, a real date and time of day) in seconds since the
// epoch.
bool parse_utc_timestamp(std::string_view text, std::int64_t& seconds);
