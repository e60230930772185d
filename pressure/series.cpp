// SPDX-License-Identifier: MIT
// The series grammar of STALLVIZ_SERIES, series names, and the exact share from two totals.
#include "pressure/series.h"

#include <cmath>
#include <vector>

#include "pressure/resources.h"

namespace {

constexpr SeriesMeasure measures[] = {SeriesMeasure::avg10, SeriesMeasure::avg60,
                                      SeriesMeasure::avg300, SeriesMeasure::exact};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_blank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !is_blank(text[at])) ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

std::string joined(const std::vector<std::string_view>& words) {
  std::string text;
  for (std::string_view word : words) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

bool line_named(std::string_view word, PsiLineKind& line) {
  for (PsiLineKind kind : {PsiLineKind::some, PsiLineKind::full})
    if (word == line_word(kind)) {
      line = kind;
      return true;
    }
  return false;
}

bool measure_named(std::string_view word, SeriesMeasure& measure) {
  for (SeriesMeasure each : measures)
    if (word == measure_word(each)) {
      measure = each;
      return true;
    }
  return false;
}

// The reason the words are not a series; "" when they are one.
std::string spec_problem(const std::vector<std::string_view>& words, SeriesSpec& spec) {
  if (words.size() != 3) return "expected RESOURCE some|full avg10|avg60|avg300|exact";
  spec.resource = resource_named(std::string(words[0]));
  if (spec.resource < 0)
    return "unknown resource '" + std::string(words[0]) + "' (" + resource_names() + ")";
  if (!line_named(words[1], spec.line))
    return "'" + std::string(words[1]) + "' is neither some nor full";
  if (!measure_named(words[2], spec.measure))
    return "unknown measure '" + std::string(words[2]) + "' (avg10, avg60, avg300 or exact)";
  return "";
}

bool choice_holds(const SeriesChoice& choice, const SeriesSpec& spec) {
  for (int k = 0; k < choice.count; ++k)
    if (same_series(choice.series[k], spec)) return true;
  return false;
}

}  // namespace

bool same_series(const SeriesSpec& a, const SeriesSpec& b) {
  return a.resource == b.resource && a.line == b.line && a.measure == b.measure;
}

bool same_choice(const SeriesChoice& a, const SeriesChoice& b) {
  if (a.count != b.count) return false;
  for (int k = 0; k < a.count; ++k)
    if (!same_series(a.series[k], b.series[k])) return false;
  return true;
}

SeriesChoice default_series_choice() {
  SeriesChoice choice;
  for (int r = 0; r < psi_resource_count && choice.count < max_series; ++r)
    choice.series[choice.count++] = SeriesSpec{r, PsiLineKind::some, SeriesMeasure::avg10};
  return choice;
}

bool is_default_choice(const SeriesChoice& choice) {
  return same_choice(choice, default_series_choice());
}

bool parse_series_spec(std::string_view text, SeriesSpec& out, std::string& error) {
  const std::vector<std::string_view> words = words_of(text);
  SeriesSpec spec;
  const std::string problem = spec_problem(words, spec);
  if (!problem.empty()) {
    error = "'" + joined(words) + "': " + problem;
    return false;
  }
  out = spec;
  return true;
}

bool parse_series_choice(std::string_view text, SeriesChoice& out, std::string& error) {
  SeriesChoice choice;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (words_of(piece).empty()) continue;
    SeriesSpec spec;
    if (!parse_series_spec(piece, spec, error)) return false;
    if (choice_holds(choice, spec)) {
      error = "'" + series_name(spec) + "' is chosen twice";
      return false;
    }
    if (choice.count == max_series) {
      error = "more than " + std::to_string(max_series) + " series";
      return false;
    }
    choice.series[choice.count++] = spec;
  }
  if (choice.count == 0) {
    error = "no series";
    return false;
  }
  out = choice;
  return true;
}

const char* measure_word(SeriesMeasure measure) {
  switch (measure) {
    case SeriesMeasure::avg10: return "avg10";
    case SeriesMeasure::avg60: return "avg60";
    case SeriesMeasure::avg300: return "avg300";
    case SeriesMeasure::exact: return "exact";
  }
  return "";
}

std::string series_name(const SeriesSpec& spec) {
  return std::string(psi_resources[spec.resource].name) + " " + line_word(spec.line) + " " +
         measure_word(spec.measure);
}

// "psi_mem" of the table's "psi_mem_some_avg10": the row's column up to its line's word.
static std::string csv_prefix(const PsiResource& resource) {
  const std::string column = resource.csv_column;
  return column.substr(0, column.rfind(std::string("_") + line_word(resource.line)));
}

std::string series_csv_column(const SeriesSpec& spec) {
  return csv_prefix(psi_resources[spec.resource]) + "_" + line_word(spec.line) + "_" +
         measure_word(spec.measure);
}

double exact_share_percent(const TotalMark& before, const TotalMark& now) {
  if (!before.valid || !now.valid) return std::nan("");
  if (now.time_us <= before.time_us || now.total_us < before.total_us) return std::nan("");
  const double stalled = static_cast<double>(now.total_us - before.total_us);
  const double share = 100.0 * stalled / static_cast<double>(now.time_us - before.time_us);
  return share > 100.0 ? 100.0 : share;
}
