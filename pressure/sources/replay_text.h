// SPDX-License-Identifier: MIT
// The texts that tell of a recorded log: its status line, the count of rows passed over, and
// the graph's x labels, in local time (TZ), from the log's UTC seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "log FILE: N samples, FIRST to LAST", the local date and time of the first and the last
// sample; "log FILE: 0 samples" when there are none.
std::string format_log_status(const std::string& path, std::size_t samples, std::int64_t first,
                              std::int64_t last);

// "stallviz: log FILE: skipped K rows that are not samples" and a newline; "" for none.
std::string format_skipped_rows(const std::string& path, long skipped);

// "2024-03-05 18:04:09".
std::string format_local_date_time(std::int64_t seconds);

// True when the two times fall on different local dates.
bool spans_days(std::int64_t a, std::int64_t b);

// A sample's x label: the time of day, "18:04:09", or with the date, "03-05 18:04", for the
// labels of a stretch that spans days (spans_days of its ends); the two fit the same room.
std::string format_x_label(std::int64_t seconds, bool with_date);
