// SPDX-License-Identifier: MIT
// The CSV log's columns and cells for the chosen series.
#include "pressure/series_log.h"

#include <cerrno>
#include <cmath>

#include "pressure/psi_reader.h"
#include "pressure/sample_history.h"
#include "pressure/text_format.h"

namespace {

// Builds the CSV log's column names and, row by row, the cells under them, both in choice order.
// An average is taken as text from its file, while an exact share is computed from this row's read
// and the one the sampler kept from the row before. The sampler carries that state between calls,
// along with the errno of a descriptor shortage met on the way.
bool reads_exact_of(const SeriesChoice& choice, int resource) {
  for (int k = 0; k < choice.count; ++k)
    if (choice.series[k].resource == resource && choice.series[k].measure == SeriesMeasure::exact)
      return true;
  return false;
}

// Other errors leave `shortage` alone, so a shortage met earlier in the row is not lost to a
// later, different failure.
void note_shortage(int& shortage) {
  if (errno == EMFILE || errno == ENFILE) shortage = errno;
}

ResourceReading read_now(const PressureSource& source, int resource, int& shortage) {
  const PsiResource& row = psi_resources[resource];
  ResourceReading read;
  // Cleared first, so that a failure which sets no errno is not mistaken for a shortage left over
  // from an earlier call.
  errno = 0;
  read.ok = read_psi(pressure_file_name(source, row).c_str(), read.reading, source.directory,
                     row.line) == 0;
  // Looks at errno before the clock is read, as a further call could change it.
  if (!read.ok) note_shortage(shortage);
  read.time_us = monotonic_microseconds();
  return read;
}

std::string average_cell(const PressureSource& source, const SeriesSpec& series_spec,
                         int& shortage) {
  errno = 0;
  std::string text =
      read_average_text(pressure_file_path(source, psi_resources[series_spec.resource]),
                        series_spec.line, measure_average(series_spec.measure));
  if (text.empty()) note_shortage(shortage);
  return text;
}

std::string exact_cell(const SeriesSpec& series_spec, const ResourceReading& before,
                       const ResourceReading& now) {
  const double share = series_value(series_spec, before, now);
  // A gap becomes an empty cell, which keeps the row's cells lined up with the columns.
  return std::isnan(share) ? "" : format_text("%.2f", share);
}

}  // namespace

std::vector<std::string> series_log_columns(const SeriesChoice& choice) {
  std::vector<std::string> columns;
  for (int k = 0; k < choice.count; ++k) columns.push_back(series_csv_column(choice.series[k]));
  return columns;
}

std::vector<std::string> sample_log_cells(SeriesLogSampler& sampler) {
  const SeriesChoice& choice = sampler.choice;
  const PressureSource& source = sampler.source;
  sampler.shortage = 0;
  // The default columns have always been the first line's avg10 text of each file.
  if (is_default_choice(choice))
    return read_avg10_texts(source.directory, source.file_suffix, sampler.shortage);
  ResourceReading now[psi_resource_count];
  // One read per resource serves its "some" and "full" exact cells alike, so both cover the same
  // interval. Resources without an exact series are not read here, and their `ok` stays false.
  for (int r = 0; r < psi_resource_count; ++r)
    if (reads_exact_of(choice, r)) now[r] = read_now(source, r, sampler.shortage);
  std::vector<std::string> cells;
  for (int k = 0; k < choice.count; ++k) {
    const SeriesSpec& series_spec = choice.series[k];
    const int r = series_spec.resource;
    if (series_spec.measure == SeriesMeasure::exact)
      cells.push_back(exact_cell(series_spec, sampler.before[r], now[r]));
    else
      cells.push_back(average_cell(source, series_spec, sampler.shortage));
  }
  // Stored only after the cells are made, since they need the older read. A failed read is stored
  // too, so the next row's exact cell is empty as well; the first row's is empty because nothing
  // was read before it.
  for (int r = 0; r < psi_resource_count; ++r)
    if (reads_exact_of(choice, r)) sampler.before[r] = now[r];
  return cells;
}
