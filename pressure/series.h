// SPDX-License-Identifier: MIT
// What is plotted: one resource's line and measure per series, as STALLVIZ_SERIES chooses
// them, and the exact share of time stalled that a line's total= counter gives between reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pressure/psi_line_parse.h"
#include "pressure/resources.h"
#include "toolkit/rgb.h"

enum class SeriesMeasure { avg10, avg60, avg300, exact };

struct SeriesSpec {
  int resource = 0;  // row of psi_resources
  PsiLineKind line = PsiLineKind::some;
  SeriesMeasure measure = SeriesMeasure::avg10;
  // The host (HOST:PORT) a server gives the series for; empty for this machine's own files.
  std::string instance{};
};

constexpr int max_series = 8;

struct SeriesChoice {
  SeriesSpec series[max_series] = {};
  int count = 0;
};

bool same_series(const SeriesSpec& a, const SeriesSpec& b);
bool same_choice(const SeriesChoice& a, const SeriesChoice& b);

// Every core resource's "some avg10", in table order: what is plotted when nothing is chosen.
SeriesChoice default_series_choice();
bool is_default_choice(const SeriesChoice& choice);

// Whether a chosen series reads the resource: only those take part (check button, title, list,
// reports, CSV, reads).
bool takes_part(const SeriesChoice& choice, int resource);

// "RESOURCE LINE MEASURE", words separated by blanks or tabs, leading and trailing ones
// allowed. False with the reason when a word is unknown, missing or extra, or the resource has
// no such line (irq has only "full").
bool parse_series_spec(std::string_view text, SeriesSpec& out, std::string& error);

// Series separated by ';' (an empty piece, as after a trailing ';', is skipped). False with the
// reason when one is malformed, there are none or more than max_series, or one repeats.
bool parse_series_choice(std::string_view text, SeriesChoice& out, std::string& error);

const char* measure_word(SeriesMeasure measure);
// The kernel's average a measure names (avg10 for exact, which is none of them).
PsiAverage measure_average(SeriesMeasure measure);

// "memory full exact", and after it the instance of a server's series
// ("memory full exact 10.0.0.7:9100").
std::string series_name(const SeriesSpec& series_spec);

// The CSV log's column of a series: "psi_mem_full_exact", after the resource table's prefix;
// a server's series adds "@" and its instance as it is ("psi_mem_full_exact@10.0.0.7:9100"),
// which holds no comma, quote, blank or line break.
std::string series_csv_column(const SeriesSpec& series_spec);

// The sample list's column of series k: the table's title ("MEM%") where every chosen series
// is a "some avg10", else the caption, line and measure ("MEM full exact"). A server's series
// leads with the instance that tells its columns apart: the caption, the line and the measure
// only where the choice holds more than one of them, then the instance ("MEM 10.0.0.7:9100").
std::string series_column_title(const SeriesChoice& choice, int k);

// Whether every chosen series has the same line and measure (the default's "some avg10"): the
// texts then tell the series apart by resource alone.
bool choice_is_uniform(const SeriesChoice& choice);
// How the console, status, summary and history name series k: its resource's name in a uniform
// choice ("cpu"), else its whole name ("cpu some exact"); either with the instance of a server's
// series after it ("cpu 10.0.0.7:9100").
std::string series_label(const SeriesChoice& choice, int k);
// The width of series k's console column, past its leading blank: 12, or its label's length
// where that is longer, so that a value's percent sign stands under the label's last letter.
int console_column_width(const SeriesChoice& choice, int k);
// What the values of the console's columns are: "avg10 some-stall %" in a uniform choice of
// "some avg10", else "stall %".
std::string choice_unit_text(const SeriesChoice& choice);

// The graph's colour of series k: its resource's, darker for "full" than for "some"; further
// series of the same resource and line (other measures, or the same series of other instances)
// in lighter shades of it, each its own.
Rgb series_color(const SeriesChoice& choice, int k);

// How every view names and colours each chosen series, in choice order: made once for a
// choice, since every tick shows them all again.
struct SeriesTexts {
  std::string names[max_series];   // series_name: the graph's legend
  std::string labels[max_series];  // series_label: console, status, summary, history
  std::string column_titles[max_series];
  int console_widths[max_series] = {};
  Rgb colors[max_series] = {};
  std::string unit;  // choice_unit_text
};

SeriesTexts series_texts(const SeriesChoice& choice);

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

// One read of one resource's file: what it held, the monotonic time taken right at the read,
// and whether it succeeded (found the resource's line).
struct ResourceReading {
  PsiReading reading;
  std::int64_t time_us = 0;
  bool ok = false;
};

// The total of the reading's `line`, valid only for a successful read that has that line.
TotalMark total_mark(const ResourceReading& read, int resource, PsiLineKind line);

// The series' value from the latest read of its file, and the one before it for `exact`; NaN,
// a gap, when the read failed, the file has no such line, or there is nothing to compare.
double series_value(const SeriesSpec& series_spec, const ResourceReading& before,
                    const ResourceReading& now);
