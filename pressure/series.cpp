// SPDX-License-Identifier: MIT
// The series grammar of STALLVIZ_SERIES, series names, texts and colours, and a series' value
// from the reads of its file (the exact share from two totals).
#include "pressure/series.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// Turns the text of STALLVIZ_SERIES into a checked list of series, gives each series its texts and
// colour, and computes its value from file reads. A choice is cut at ';' into pieces, each piece
// into three words, and each word is looked up before the series joins the choice. The text and
// colour functions work from a choice and an index below its count, because a label, title or
// shade can depend on the other series chosen. Values come from one read for the kernel's averages
// and from two reads for the exact share; a missing value is passed on as gap_value.
constexpr SeriesMeasure measures[] = {SeriesMeasure::avg10, SeriesMeasure::avg60,
                                      SeriesMeasure::avg300, SeriesMeasure::exact};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The words are views into `text`, not copies, so they may be used only while the caller's
// characters live. Runs of blanks count as one separator: " cpu  some " gives "cpu" and "some".
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_blank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !is_blank(text[at])) ++at;
    // Trailing blanks leave `at` equal to `start` at the end of the text; without the test they
    // would add an empty word and upset the count of three.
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

// Compares against line_word, the same words the names are built from, so reading and writing
// cannot drift apart. Without a match `line` keeps its value.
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
std::string spec_problem(const std::vector<std::string_view>& words, SeriesSpec& series_spec) {
  // The checks run in the order of the words and stop at the first problem, by which time
  // `series_spec` may be partly filled; parse_series_spec therefore hands in a local one.
  if (words.size() != 3) return "expected RESOURCE some|full avg10|avg60|avg300|exact";
  series_spec.resource = resource_named(std::string(words[0]));
  // A negative row means an unknown name, and it has to be caught here because the row indexes
  // psi_resources below.
  if (series_spec.resource < 0)
    return "unknown resource '" + std::string(words[0]) + "' (" + resource_names() + ")";
  if (!line_named(words[1], series_spec.line))
    return "'" + std::string(words[1]) + "' is neither some nor full";
  const PsiResource& row = psi_resources[series_spec.resource];
  // A table row marked full accepts only "full", so "irq some avg10" ends here, while a row marked
  // some accepts either line.
  if (row.line == PsiLineKind::full && series_spec.line != PsiLineKind::full)
    return std::string(row.name) + " has only a full line";
  if (!measure_named(words[2], series_spec.measure))
    return "unknown measure '" + std::string(words[2]) + "' (avg10, avg60, avg300 or exact)";
  return "";
}

bool choice_holds(const SeriesChoice& choice, const SeriesSpec& series_spec) {
  for (int k = 0; k < choice.count; ++k)
    if (same_series(choice.series[k], series_spec)) return true;
  return false;
}

}  // namespace

bool same_series(const SeriesSpec& a, const SeriesSpec& b) {
  return a.resource == b.resource && a.line == b.line && a.measure == b.measure &&
         a.instance == b.instance;
}

// Compares position by position, so the same series in another order make a different choice.
bool same_choice(const SeriesChoice& a, const SeriesChoice& b) {
  if (a.count != b.count) return false;
  for (int k = 0; k < a.count; ++k)
    if (!same_series(a.series[k], b.series[k])) return false;
  return true;
}

SeriesChoice default_series_choice() {
  SeriesChoice choice;
  // Stops at max_series as well as at the table's end, so a table with more core rows than that
  // cannot write past the array.
  for (int r = 0; r < psi_resource_count && choice.count < max_series; ++r)
    if (psi_resources[r].core)
      choice.series[choice.count++] = SeriesSpec{r, PsiLineKind::some, SeriesMeasure::avg10};
  return choice;
}

bool is_default_choice(const SeriesChoice& choice) {
  return same_choice(choice, default_series_choice());
}

bool takes_part(const SeriesChoice& choice, int resource) {
  for (int k = 0; k < choice.count; ++k)
    if (choice.series[k].resource == resource) return true;
  return false;
}

bool parse_series_spec(std::string_view text, SeriesSpec& out, std::string& error) {
  const std::vector<std::string_view> words = words_of(text);
  // Parsed into a local, so `out` is left as it was when the text is refused. The instance stays
  // empty, since the grammar has no word for it.
  SeriesSpec series_spec;
  const std::string problem = spec_problem(words, series_spec);
  if (!problem.empty()) {
    // Quotes the words joined by single blanks, so tabs and runs of blanks in the input do not
    // show up in the message.
    error = "'" + joined(words) + "': " + problem;
    return false;
  }
  out = series_spec;
  return true;
}

bool parse_series_choice(std::string_view text, SeriesChoice& out, std::string& error) {
  SeriesChoice choice;
  std::size_t start = 0;
  // The test is <= because a start equal to the size is still a valid, empty piece, as for an
  // empty text or after a trailing ';'. The last piece sets start to size + 1, which ends the
  // loop.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (words_of(piece).empty()) continue;
    SeriesSpec series_spec;
    if (!parse_series_spec(piece, series_spec, error)) return false;
    // Tested before the limit, so a ninth series that repeats an earlier one is reported as a
    // repeat and not as one too many.
    if (choice_holds(choice, series_spec)) {
      error = "'" + series_name(series_spec) + "' is chosen twice";
      return false;
    }
    if (choice.count == max_series) {
      error = "more than " + std::to_string(max_series) + " series";
      return false;
    }
    choice.series[choice.count++] = series_spec;
  }
  // Reached with a count of 0 when every piece was blank, as in "" or " ; ".
  if (choice.count == 0) {
    error = "no series";
    return false;
  }
  out = choice;
  return true;
}

// These words serve both ways: measure_named accepts them as input, and names and CSV columns are
// built from them. Changing one changes the accepted setting and the logged column names together.
const char* measure_word(SeriesMeasure measure) {
  switch (measure) {
    case SeriesMeasure::avg10: return "avg10";
    case SeriesMeasure::avg60: return "avg60";
    case SeriesMeasure::avg300: return "avg300";
    case SeriesMeasure::exact: return "exact";
  }
  return "";
}

// `text`, then the instance of a server's series after `separator`.
static std::string with_instance(std::string text, const SeriesSpec& series_spec, char separator) {
  if (series_spec.instance.empty()) return text;
  text += separator;
  return text += series_spec.instance;
}

std::string series_name(const SeriesSpec& series_spec) {
  return with_instance(std::string(psi_resources[series_spec.resource].name) + " " +
                           line_word(series_spec.line) + " " + measure_word(series_spec.measure),
                       series_spec, ' ');
}

std::string series_csv_column(const SeriesSpec& series_spec) {
  return with_instance(std::string(psi_resources[series_spec.resource].csv_prefix) + "_" +
                           line_word(series_spec.line) + "_" + measure_word(series_spec.measure),
                       series_spec, '@');
}

// Looks at a single series; callers pair it with choice_is_uniform to learn that the whole choice
// is "some avg10".
static bool is_some_avg10(const SeriesSpec& series_spec) {
  return series_spec.line == PsiLineKind::some && series_spec.measure == SeriesMeasure::avg10;
}

// Comparing with the first series is enough to find any difference. A choice of no or one series
// never mixes, and so counts as uniform.
static bool mixes_lines(const SeriesChoice& choice) {
  for (int k = 1; k < choice.count; ++k)
    if (choice.series[k].line != choice.series[0].line) return true;
  return false;
}

static bool mixes_measures(const SeriesChoice& choice) {
  for (int k = 1; k < choice.count; ++k)
    if (choice.series[k].measure != choice.series[0].measure) return true;
  return false;
}

// A column is 120 pixels wide: the instance comes before the words the other columns share.
static std::string instance_column_title(const SeriesChoice& choice,
                                         const SeriesSpec& series_spec) {
  std::string title = psi_resources[series_spec.resource].caption;
  if (mixes_lines(choice)) title += std::string(" ") + line_word(series_spec.line);
  if (mixes_measures(choice)) title += std::string(" ") + measure_word(series_spec.measure);
  return with_instance(std::move(title), series_spec, ' ');
}

std::string series_column_title(const SeriesChoice& choice, int k) {
  const SeriesSpec& series_spec = choice.series[k];
  const PsiResource& row = psi_resources[series_spec.resource];
  // Comes before the uniform test, so a series with an instance never gets the table's fixed
  // title, which could not tell two instances apart.
  if (!series_spec.instance.empty()) return instance_column_title(choice, series_spec);
  if (choice_is_uniform(choice) && is_some_avg10(series_spec)) return row.column_title;
  return std::string(row.caption) + " " + line_word(series_spec.line) + " " +
         measure_word(series_spec.measure);
}

bool choice_is_uniform(const SeriesChoice& choice) {
  return !mixes_lines(choice) && !mixes_measures(choice);
}

std::string series_label(const SeriesChoice& choice, int k) {
  const SeriesSpec& series_spec = choice.series[k];
  if (!choice_is_uniform(choice)) return series_name(series_spec);
  return with_instance(psi_resources[series_spec.resource].name, series_spec, ' ');
}

int console_column_width(const SeriesChoice& choice, int k) {
  const int length = static_cast<int>(series_label(choice, k).size());
  // "cpu" is 3 long and gets 12; "memory some avg300" is 18 long and gets 18.
  return length > 12 ? length : 12;
}

std::string choice_unit_text(const SeriesChoice& choice) {
  // The count is tested because an empty choice is uniform too, and its unused first entry
  // defaults to "some avg10".
  if (choice.count > 0 && choice_is_uniform(choice) && is_some_avg10(choice.series[0]))
    return "avg10 some-stall %";
  return "stall %";
}

// ---- colours

static Rgb mixed(Rgb from, Rgb to, double share) {
  auto channel = [share](int a, int b) {
    return static_cast<int>(std::lround(a + (b - a) * share));
  };
  return Rgb{channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)};
}

// How many series before k read the same resource and line.
static int shade_rank(const SeriesChoice& choice, int k) {
  int rank = 0;
  for (int j = 0; j < k; ++j)
    rank += choice.series[j].resource == choice.series[k].resource &&
            choice.series[j].line == choice.series[k].line;
  return rank;
}

// "some" lines go from the resource's colour towards white, "full" lines from a darker shade
// of it towards the colour itself, so that every "full" shade stays darker than every "some".
// A choice can hold every series of one resource and line: one shade each, the first four
// (one per measure) as far apart as they go, the further ones (instances) between them.
Rgb series_color(const SeriesChoice& choice, int k) {
  static constexpr double steps[] = {0, 0.3, 0.55, 0.75, 0.15, 0.42, 0.65, 0.85};
  static_assert(std::size(steps) == max_series, "a shade for every series of one line");
  const SeriesSpec& series_spec = choice.series[k];
  const Rgb base = psi_resources[series_spec.resource].series_color;
  // The rank is at most k, and k is below max_series, so the index stays inside `steps`.
  const double step = steps[shade_rank(choice, k)];
  if (series_spec.line == PsiLineKind::some) return mixed(base, Rgb{255, 255, 255}, step);
  // A base channel of 100 becomes 55 here. The steps then climb back towards 100 without reaching
  // it: 0.55 gives 79.75, so 80, and 0.85 gives 93.
  const Rgb dark = mixed(base, Rgb{0, 0, 0}, 0.45);
  return mixed(dark, base, step);
}

SeriesTexts series_texts(const SeriesChoice& choice) {
  SeriesTexts texts;
  // Entries from count on keep their defaults, empty texts and zero widths, so readers must stop
  // at the choice's count.
  for (int k = 0; k < choice.count; ++k) {
    texts.names[k] = series_name(choice.series[k]);
    texts.labels[k] = series_label(choice, k);
    texts.column_titles[k] = series_column_title(choice, k);
    texts.console_widths[k] = console_column_width(choice, k);
    texts.colors[k] = series_color(choice, k);
  }
  texts.unit = choice_unit_text(choice);
  return texts;
}

// ---- values

double exact_share_percent(const TotalMark& before, const TotalMark& now) {
  if (!before.valid || !now.valid) return gap_value;
  // An equal time would divide by zero, and a smaller total would wrap round in the unsigned
  // subtraction below into a huge share.
  if (now.time_us <= before.time_us || now.total_us < before.total_us) return gap_value;
  const double stalled = static_cast<double>(now.total_us - before.total_us);
  // Both differences are in microseconds, so the units cancel: 150000 stalled out of 1000000
  // passed gives 15.
  const double share = 100.0 * stalled / static_cast<double>(now.time_us - before.time_us);
  return share > 100.0 ? 100.0 : share;
}

TotalMark total_mark(const ResourceReading& read, int resource, PsiLineKind line) {
  TotalMark mark;
  // The total and time are filled in even when the mark is not valid, so `valid` has to be tested
  // before they are used, as exact_share_percent does.
  mark.valid = read.ok && reading_has_line(psi_resources[resource], read.reading, line);
  mark.total_us = line == PsiLineKind::some ? read.reading.some_total : read.reading.full_total;
  mark.time_us = read.time_us;
  return mark;
}

PsiAverage measure_average(SeriesMeasure measure) {
  switch (measure) {
    case SeriesMeasure::avg60: return PsiAverage::avg60;
    case SeriesMeasure::avg300: return PsiAverage::avg300;
    case SeriesMeasure::avg10:
    case SeriesMeasure::exact: break;
  }
  // Serves avg10 and exact alike. series_value and sample_log_cells both branch off exact
  // beforehand, so their average paths do not get here with it.
  return PsiAverage::avg10;
}

double series_value(const SeriesSpec& series_spec, const ResourceReading& before,
                    const ResourceReading& now) {
  // Only exact looks at `before`; an average needs just the latest read and so has a value from
  // the first successful one.
  if (series_spec.measure == SeriesMeasure::exact)
    return exact_share_percent(total_mark(before, series_spec.resource, series_spec.line),
                               total_mark(now, series_spec.resource, series_spec.line));
  if (!now.ok ||
      !reading_has_line(psi_resources[series_spec.resource], now.reading, series_spec.line))
    return gap_value;
  return psi_average(now.reading, series_spec.line, measure_average(series_spec.measure));
}
