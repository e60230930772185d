// SPDX-License-Identifier: MIT
// Console reports: the history header, sparklines, the final avg60/avg300 report, selftest.
#include "pressure/reports.h"

#include <algorithm>
#include <cmath>

#include "pressure/pressure_context.h"
#include "pressure/resources.h"
#include "pressure/sample_history.h"
#include "pressure/series.h"
#include "pressure/text_format.h"
#include "toolkit/sizes.h"
#include "toolkit/widgets/label.h"

// U+2581 to U+2588, three bytes each in UTF-8.
static const char sparkline_glyphs[] = "▁▂▃▄▅▆▇█";

// The columns have to match those of format_sample_line: seven characters for the time, then for
// each shown series a space and the label right-aligned in the same console_widths entry. A change
// of width or of the skipping rule in one needs the same change in the other.
std::string format_history_header(const PressureState& state) {
  std::string text = format_text("%7s", "t(s)");
  for (int k = 0; k < state.choice.count; ++k)
    if (series_shown(state, k))
      text += format_text(" %*s", state.texts.console_widths[k], state.texts.labels[k].c_str());
  return text + "   (" + state.texts.unit + ")\n";
}

// Rounds half up onto 0..7; the clamp is done in double so a NaN value also lands on 0.
static int glyph_index(double value, double min, double max) {
  // Written as a negated comparison so that a NaN span is caught together with a zero one. A
  // series whose values are all equal is therefore drawn with the lowest glyph and never divides
  // by zero.
  if (!(max - min > 0)) return 0;
  // With min 0.5 and max 4.0, a value of 2.5 gives 2.0 / 3.5 * 7 + 0.5 = 4.5, which truncates to
  // glyph 4; the maximum gives 7.5 and so glyph 7.
  double k = std::trunc((value - min) / (max - min) * 7 + 0.5);
  // These bounds must come before the cast, because converting a NaN or a double outside int's
  // range to int is undefined in C++.
  if (!(k >= 0)) return 0;
  if (k > 7) return 7;
  return static_cast<int>(k);
}

// The same line from an array or from the chunked history, value for value. A gap (NaN) is a
// blank and is no value for the minimum and maximum.
template <typename Values>
static std::string sparkline_of(Values first, Values last, const char* label, int width = 8) {
  std::string text = format_text("%-*s ", width, label);
  if (first == last) return text + "(no samples)\n";
  // The bounds have to start from a real value: were they seeded with a leading NaN, both
  // comparisons below would stay false and the minimum and maximum would remain NaN.
  Values found = first;
  while (found != last && std::isnan(*found)) ++found;
  if (found == last) return text + "(no values)\n";
  double min = *found;
  double max = *found;
  // Later gaps need no test here, since a NaN compares false both ways and leaves the bounds
  // alone.
  for (Values at = found; at != last; ++at) {
    if (*at < min) min = *at;
    if (*at > max) max = *at;
  }
  // Every entry takes one column, gaps included, so a column's place in the line still tells the
  // sample's position. Glyph 4, for example, is the three bytes starting at byte 12 of the table.
  for (Values at = first; at != last; ++at) {
    if (std::isnan(*at))
      text += ' ';
    else
      text.append(sparkline_glyphs + 3 * glyph_index(*at, min, max), 3);
  }
  return text + format_text("  min %.2f%%  max %.2f%%\n", min, max);
}

// A zero or negative count becomes an empty range, which prints "(no samples)" without touching
// the array.
std::string format_sparkline(const double* values, int count, const char* label) {
  return sparkline_of(values, values + (count > 0 ? count : 0), label);
}

// The labels in a column of 8, or as wide as the longest where one is longer.
static int label_width(const PressureState& state) {
  // This is a minimum width: the padding in the format strings lengthens short labels but cuts
  // none, so the column must grow to the longest shown label for the lines to stay aligned.
  std::size_t width = 8;
  for (int k = 0; k < state.choice.count; ++k)
    if (series_shown(state, k)) width = std::max(width, state.texts.labels[k].size());
  return static_cast<int>(width);
}

// Each line is scaled to its own series' minimum and maximum, so glyph heights cannot be compared
// between lines; the percentages at the end of each line give the scale.
std::string format_history(const PressureState& state) {
  std::string text = "history (" + state.texts.unit + "):\n";
  const int width = label_width(state);
  for (int k = 0; k < state.choice.count; ++k) {
    if (!series_shown(state, k)) continue;
    // Held by reference because the history has no length limit and a copy would grow with it.
    const ChunkedValues& history = state.series_history[to_size(k)];
    text += sparkline_of(history.begin(), history.end(), state.texts.labels[k].c_str(), width);
  }
  return text;
}

// "  irq     full avg60= 0.45% avg300= 0.30%" for a file that has only a "full" line.
static std::string format_final_line(const PsiResource& resource, const PsiReading& reading) {
  // A row that reads only the "full" line has no "some" figures to show, so it gets its own format
  // and returns before the some_ fields are used.
  if (resource.line == PsiLineKind::full)
    return format_text("  %-7s full avg60=%5.2f%% avg300=%5.2f%%\n", resource.name,
                       reading.full_avg60, reading.full_avg300);
  std::string text = format_text("  %-7s some avg60=%5.2f%% avg300=%5.2f%%", resource.name,
                                 reading.some_avg60, reading.some_avg300);
  if (reading.has_full)
    text +=
        format_text("  full avg60=%5.2f%% avg300=%5.2f%%", reading.full_avg60, reading.full_avg300);
  return text + "\n";
}

// Both arrays are indexed by row of psi_resources, not by chosen series. A resource appears once,
// however many of its series are chosen, and only when it is selected and its read succeeded; with
// none left, the heading stands alone.
std::string format_final_report(const PressureState& state,
                                const PsiReading readings[psi_resource_count],
                                const bool ok[psi_resource_count]) {
  std::string text = "final avg60/avg300 (some):\n";
  for (int r = 0; r < psi_resource_count; ++r)
    if (state.selected[r] && ok[r]) text += format_final_line(psi_resources[r], readings[r]);
  return text;
}

// The mean of the history's values at times after `since`, gaps left out; false with none.
static bool mean_since(const PressureState& state, int k, double since, double& mean) {
  const ChunkedValues& history = state.series_history[to_size(k)];
  double sum = 0;
  std::size_t count = 0;
  // Walks back from the newest sample and stops at the first one outside the window, so the cost
  // follows the window and not the whole history. This relies on the times never decreasing.
  // Testing before decrementing lets the unsigned index reach 0 without wrapping inside the body.
  for (std::size_t i = state.sample_times.size(); i-- > 0 && state.sample_times[i] > since;) {
    if (std::isnan(history[i])) continue;
    sum += history[i];
    ++count;
  }
  // With no value in the window the caller's variable keeps what it held, so the result must be
  // checked before the mean is used.
  if (count > 0) mean = sum / static_cast<double>(count);
  return count > 0;
}

// " 60s= 1.25%", or " 60s=-" where the window holds no value.
static std::string format_window_mean(const PressureState& state, int k, int seconds) {
  double mean = 0;
  // The window is measured back from the last sample, not from the present moment: with the last
  // sample at 400 s, the 60-second window takes times above 340 and leaves out one at exactly 340.
  // There must be at least one sample, because back() on an empty list is undefined.
  const double since = state.sample_times.back() - seconds;
  if (!mean_since(state, k, since, mean)) return format_text(" %ds=-", seconds);
  return format_text(" %ds=%5.2f%%", seconds, mean);
}

std::string format_history_means(const PressureState& state, const std::string& heading) {
  std::string text = heading + "\n";
  // Guards the back() call in format_window_mean, so an empty history yields the heading alone.
  if (state.sample_times.empty()) return text;
  const int width = label_width(state);
  for (int k = 0; k < state.choice.count; ++k) {
    if (!series_shown(state, k)) continue;
    text += format_text("  %-*s", width, state.texts.labels[k].c_str());
    text += format_window_mean(state, k, 60) + format_window_mean(state, k, 300) + "\n";
  }
  return text;
}

// Prints the "some" figures unconditionally, which fits the default choice: it is made of core
// rows, and resources.cpp refuses to build a core row that does not read "some".
static std::string format_default_selftest_line(const char* name, const PsiReading& reading) {
  std::string line = format_text(
      "%-7s some avg10=%5.2f%% avg60=%5.2f%% avg300=%5.2f%% total=%lluus", name, reading.some_avg10,
      reading.some_avg60, reading.some_avg300, static_cast<unsigned long long>(reading.some_total));
  if (reading.has_full)
    line += format_text(" | full avg10=%5.2f%% avg60=%5.2f%% total=%lluus", reading.full_avg10,
                        reading.full_avg60, static_cast<unsigned long long>(reading.full_total));
  return line + "\n";
}

// " full avg60= 1.00%", or " full total=123us" for an exact share, which one read cannot give.
static std::string format_chosen_measure(const SeriesSpec& series_spec,
                                         const ResourceReading& read) {
  const char* line = line_word(series_spec.line);
  const TotalMark total = total_mark(read, series_spec.resource, series_spec.line);
  // An exact share needs the growth of the total between two reads, so this branch must come
  // before series_value is asked for a percentage; the raw counter is printed instead.
  if (series_spec.measure == SeriesMeasure::exact)
    return total.valid ? format_text(" %s total=%lluus", line,
                                     static_cast<unsigned long long>(total.total_us))
                       : format_text(" %s total=-", line);
  // The selftest has no earlier read to compare with, so an empty one is handed over in its place,
  // and a NaN result is printed as "-".
  const double value = series_value(series_spec, ResourceReading{}, read);
  if (std::isnan(value)) return format_text(" %s %s=-", line, measure_word(series_spec.measure));
  return format_text(" %s %s=%5.2f%%", line, measure_word(series_spec.measure), value);
}

// The default choice's line as it has always been; for any other choice, the chosen lines
// and measures of the resource.
static std::string format_selftest_line(const SeriesChoice& choice, int resource,
                                        const ResourceReading& read) {
  const PsiResource& row = psi_resources[resource];
  if (is_default_choice(choice)) return format_default_selftest_line(row.name, read.reading);
  std::string line = format_text("%-7s", row.name);
  // All chosen series of the resource are gathered on its one line, in choice order.
  for (int k = 0; k < choice.count; ++k)
    if (choice.series[k].resource == resource)
      line += format_chosen_measure(choice.series[k], read);
  return line + "\n";
}

// The result goes into a local reading and not into the pressure state, so a selftest leaves the
// readings of a running watch as they were.
static ResourceReading read_afresh(const PressureSource& source, int resource) {
  const PsiResource& row = psi_resources[resource];
  ResourceReading read;
  read.ok = read_psi(pressure_file_name(source, row).c_str(), read.reading, source.directory,
                     row.line) == 0;
  return read;
}

// The first series' latest value, where one read gives it, ahead of five made-up ones.
static std::string format_selftest_sparkline(const PressureSource& source,
                                             const SeriesChoice& choice) {
  // Needs a choice with at least one series. format_selftest calls this only after a file that
  // takes part has been read.
  const SeriesSpec& first = choice.series[0];
  double values[6] = {1.0, 2.5, 0.5, 4.0, 3.0, 2.0};
  // The file is read once more here, independently of the loop in format_selftest. When this gives
  // NaN, the made-up 1.0 stays in front.
  const double latest = series_value(first, ResourceReading{}, read_afresh(source, first.resource));
  if (!std::isnan(latest)) values[0] = latest;
  return format_sparkline(values, 6, series_label(choice, 0).c_str());
}

static std::string format_selftest_missing_line(const PressureSource& source,
                                                const PsiResource& resource) {
  return format_text("%-7s %s/%s not available\n", resource.name, source.shown_name.c_str(),
                     pressure_file_name(source, resource).c_str());
}

// Goes through the resources in table order. A file that cannot be read gets its own line and does
// not stop the others, and the closing "SELFTEST OK" is printed in every case, even when nothing
// could be read.
std::string format_selftest(const PressureSource& source, const SeriesChoice& choice) {
  std::string text = "stallviz --selftest\n";
  std::string files_read;  // named only for a cgroup: /proc/pressure is implied
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!takes_part(choice, r)) continue;
    const PsiResource& resource = psi_resources[r];
    const ResourceReading read = read_afresh(source, r);
    if (!read.ok) {
      text += format_selftest_missing_line(source, resource);
      continue;
    }
    // The list doubles as the flag that some read succeeded, so it is built even when it will not
    // be printed. The first path is preceded by "read from " and later ones by a comma.
    files_read += (files_read.empty() ? "read from " : ", ") + pressure_file_path(source, resource);
    text += format_selftest_line(choice, r, read);
  }
  if (!files_read.empty()) {
    if (!source.cgroup.empty()) text += files_read + "\n";
    text += format_selftest_sparkline(source, choice);
  } else {
    text +=
        "no PSI data on this host (kernel < 4.20 or PSI disabled).\n"
        "stallviz degrades gracefully: nothing to graph, exit 0.\n";
  }
  return text + "SELFTEST OK\n";
}

void print_history_header(PressureContext& context) {
  write_and_flush(context.out, format_history_header(*context.state));
}

void print_history(PressureContext& context) {
  write_and_flush(context.out, format_history(*context.state));
}

void print_sparkline(PressureContext& context, const double* values, int count, const char* label) {
  write_and_flush(context.out, format_sparkline(values, count, label));
}

void print_final_report(PressureContext& context, const PsiReading readings[psi_resource_count],
                        const bool ok[psi_resource_count]) {
  write_and_flush(context.out, format_final_report(*context.state, readings, ok));
}

void run_selftest(PressureContext& context) {
  // Only one branch is evaluated, so with a feed the pressure files are not read and the source
  // pointer is not dereferenced.
  write_and_flush(context.out, has_feed(context.feed)
                                   ? context.feed.selftest()
                                   : format_selftest(*context.source, context.state->choice));
  // The label and the redraw callback are both optional. The text is set first so that the redraw
  // can show it.
  if (context.status_label) set_text(*context.status_label, "selftest: PASS");
  if (context.redraw) context.redraw();
}
