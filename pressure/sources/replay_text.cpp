// SPDX-License-Identifier: MIT
// Local-time texts of a recorded log.
#include "pressure/sources/replay_text.h"

#include <ctime>

#include "pressure/text_format.h"

namespace {

// Turns a log's UTC seconds and row counts into the texts shown for it. Dates and times go through
// local_parts, whose localtime_r call fills a std::tm of the caller's own, so spans_days can hold
// two broken-down times at once without one overwriting the other. The formatters then pick their
// fields from that struct.
std::tm local_parts(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  localtime_r(&time, &parts);
  return parts;
}

std::string counted(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string format_log_status(const std::string& path, std::size_t samples, std::int64_t first,
                              std::int64_t last) {
  std::string text =
      "log " + path + ": " + counted(static_cast<long>(samples), "sample", "samples");
  // With no samples, first and last are not looked at, so their values don't matter then.
  if (samples > 0)
    text += ", " + format_local_date_time(first) + " to " + format_local_date_time(last);
  return text;
}

std::string format_skipped_rows(const std::string& path, long skipped) {
  if (skipped <= 0) return "";
  return "stallviz: log " + path + ": skipped " +
         counted(skipped, "row that is not a sample", "rows that are not samples") + "\n";
}

std::string format_local_date_time(std::int64_t seconds) {
  const std::tm t = local_parts(seconds);
  // tm_year counts from 1900 and tm_mon from 0: March 2024 is held as 124 and 2, and prints as
  // "2024-03".
  return format_text("%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                     t.tm_hour, t.tm_min, t.tm_sec);
}

bool spans_days(std::int64_t a, std::int64_t b) {
  const std::tm first = local_parts(a);
  const std::tm second = local_parts(b);
  // The year is compared as well because tm_yday starts over: 1 January is day 0 in both 2024 and
  // 2025.
  return first.tm_year != second.tm_year || first.tm_yday != second.tm_yday;
}

std::string format_x_label(std::int64_t seconds, bool with_date) {
  const std::tm t = local_parts(seconds);
  if (with_date)
    return format_text("%02d-%02d %02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return format_text("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}
