// SPDX-License-Identifier: MIT
// The log's header and rows, read as its writer writes them.
#include "pressure/sources/log_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "pressure/resources.h"

namespace {

struct KnownColumn {
  std::string name;
  SeriesSpec series_spec;
};

// Every series the grammar allows, by its CSV column: the words of each resource, line and
// measure, offered to the grammar itself, so that a log holds exactly the columns a run of the
// program could have chosen.
std::vector<KnownColumn> every_series_column() {
  std::vector<KnownColumn> known;
  for (const PsiResource& resource : psi_resources)
    for (PsiLineKind line : {PsiLineKind::some, PsiLineKind::full})
      // measure_word names each measure in order, and none ("") past the last.
      for (int m = 0; *measure_word(static_cast<SeriesMeasure>(m)) != '\0'; ++m) {
        const std::string words = std::string(resource.name) + " " + line_word(line) + " " +
                                  measure_word(static_cast<SeriesMeasure>(m));
        SeriesSpec series_spec;
        std::string error;
        if (parse_series_spec(words, series_spec, error))
          known.push_back({series_csv_column(series_spec), series_spec});
      }
  return known;
}

bool series_of_column(std::string_view name, SeriesSpec& series_spec) {
  static const std::vector<KnownColumn> known = every_series_column();
  for (const KnownColumn& column : known)
    if (column.name == name) {
      series_spec = column.series_spec;
      return true;
    }
  return false;
}

bool holds_series(const SeriesChoice& choice, const SeriesSpec& series_spec) {
  for (int k = 0; k < choice.count; ++k)
    if (same_series(choice.series[k], series_spec)) return true;
  return false;
}

std::string_view without_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The text up to the next comma (or the end) as `field`, `rest` moved past that comma, and
// whether there was one.
void take_field(std::string_view& rest, std::string_view& field, bool& more) {
  const std::size_t comma = rest.find(',');
  more = comma != std::string_view::npos;
  field = rest.substr(0, comma);
  rest = more ? rest.substr(comma + 1) : std::string_view();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, const char* lower) {
  std::size_t i = 0;
  for (; lower[i] != '\0'; ++i)
    if (i == text.size() || (text[i] != lower[i] && text[i] != lower[i] - 'a' + 'A')) return false;
  return i == text.size();
}

std::size_t digits_from(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// A cell as the CSV sampler writes one: an optional sign, then digits with at most one point
// between digits, or nan or inf in any case. Neither of those two is a value a graph can place,
// so both are gaps, like an empty cell.
bool parse_cell(std::string_view cell, double& value) {
  constexpr double gap = std::numeric_limits<double>::quiet_NaN();
  if (cell.empty()) {
    value = gap;
    return true;
  }
  const bool negative = cell[0] == '-';
  if (cell[0] == '+' || cell[0] == '-') cell.remove_prefix(1);
  if (equals_ignoring_case(cell, "nan") || equals_ignoring_case(cell, "inf")) {
    value = gap;
    return true;
  }
  std::size_t end = digits_from(cell, 0);
  if (end == 0) return false;
  if (end < cell.size() && cell[end] == '.') {
    const std::size_t fraction = end + 1;
    end = digits_from(cell, fraction);
    if (end == fraction) return false;
  }
  if (end != cell.size()) return false;
  std::from_chars(cell.data(), cell.data() + cell.size(), value, std::chars_format::fixed);
  if (negative) value = -value;
  return true;
}

// Two to four digits at `at` as a number; -1 when one of them is not a digit.
int number_at(std::string_view text, std::size_t at, std::size_t digits) {
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (!is_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar, counted in eras of
// 400 years from a year that starts in March, so that a leap day ends its year.
std::int64_t days_from_civil(int year, int month, int day) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

}  // namespace

std::string log_header(const SeriesChoice& columns) {
  std::string header = "timestamp,app,event";
  for (int k = 0; k < columns.count; ++k) header += "," + series_csv_column(columns.series[k]);
  return header;
}

bool parse_log_header(std::string_view line, SeriesChoice& columns) {
  static constexpr std::string_view lead = "timestamp,app,event,";
  line = without_carriage_return(line);
  if (line.substr(0, lead.size()) != lead) return false;
  std::string_view rest = line.substr(lead.size());
  SeriesChoice found;
  for (bool more = true; more;) {
    std::string_view name;
    take_field(rest, name, more);
    SeriesSpec series_spec;
    if (!series_of_column(name, series_spec) || holds_series(found, series_spec) ||
        found.count == max_series)
      return false;
    found.series[found.count++] = series_spec;
  }
  columns = found;
  return true;
}

bool parse_utc_timestamp(std::string_view text, std::int64_t& seconds) {
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z')
    return false;
  const int year = number_at(text, 0, 4);
  const int month = number_at(text, 5, 2);
  const int day = number_at(text, 8, 2);
  const int hour = number_at(text, 11, 2);
  const int minute = number_at(text, 14, 2);
  const int second = number_at(text, 17, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

bool parse_log_row(std::string_view line, int column_count, LogRow& row) {
  std::string_view rest = without_carriage_return(line);
  std::string_view timestamp, app, event;
  bool more = false;
  take_field(rest, timestamp, more);
  if (!more || !parse_utc_timestamp(timestamp, row.time)) return false;
  take_field(rest, app, more);
  if (!more || app.empty()) return false;
  take_field(rest, event, more);
  if (event == "sample") {
    row.kind = LogRowKind::sample;
  } else if (event == "shutdown") {
    row.kind = LogRowKind::run_end;
  } else {
    return false;
  }
  for (int k = 0; k < column_count; ++k) {
    if (!more) return false;
    std::string_view cell;
    take_field(rest, cell, more);
    if (row.kind == LogRowKind::run_end ? !cell.empty() : !parse_cell(cell, row.values[k]))
      return false;
  }
  return !more;
}
