// SPDX-License-Identifier: MIT
// Example values for every line and measure: the table's avg10 values of a resource's own line;
// its other line scaled by the ratio of the two lines' avg60; the longer averages decaying from
// the table's avg60 and avg300 towards the avg10 values, one two-second step a sample, as the
// kernel's running averages do; and the exact shares those avg10 values are the running
// average of, so that the example shows how much sharper they are.
#include "pressure/example_data.h"

#include <algorithm>
#include <cmath>

namespace {

double line_avg60(const ExampleData& example, PsiLineKind line) {
  return line == PsiLineKind::some ? example.some_avg60 : example.full_avg60;
}

double line_avg300(const ExampleData& example, PsiLineKind line) {
  return line == PsiLineKind::some ? example.some_avg300 : example.full_avg300;
}

// The avg10 of `line` at the sample.
double example_avg10(const PsiResource& row, PsiLineKind line, int sample) {
  const double own = row.example.values[sample];
  if (line == row.line) return own;
  const double own_avg60 = line_avg60(row.example, row.line);
  return own_avg60 > 0 ? own * line_avg60(row.example, line) / own_avg60 : 0;
}

// How far a running average over `period` seconds moves towards a new value in one sample.
double step_weight(double period) { return 1 - std::exp(-2.0 / period); }

// A running average over `period` seconds after sample `sample`, from `start`; a sample that
// was not read is a gap and leaves the average to the samples around it.
double running_average(const PsiResource& row, PsiLineKind line, int sample, double start,
                       double period) {
  if (std::isnan(example_avg10(row, line, sample))) return gap_value;
  double average = start;
  for (int i = 0; i <= sample; ++i) {
    const double value = example_avg10(row, line, i);
    if (!std::isnan(value)) average += (value - average) * step_weight(period);
  }
  return average;
}

// The share over the two seconds before the sample that moves the avg10 from the sample
// before to this one, held inside 0..100 as an exact share is; a gap where either was not read.
double example_exact(const PsiResource& row, PsiLineKind line, int sample) {
  const double before = example_avg10(row, line, sample - 1);
  const double share = before + (example_avg10(row, line, sample) - before) / step_weight(10);
  if (std::isnan(share)) return gap_value;
  return std::min(std::max(share, 0.0), 100.0);
}

}  // namespace

double example_series_value(const SeriesSpec& series_spec, int sample) {
  const PsiResource& row = psi_resources[series_spec.resource];
  switch (series_spec.measure) {
    case SeriesMeasure::avg10: return example_avg10(row, series_spec.line, sample);
    case SeriesMeasure::avg60:
      return running_average(row, series_spec.line, sample,
                             line_avg60(row.example, series_spec.line), 60);
    case SeriesMeasure::avg300:
      return running_average(row, series_spec.line, sample,
                             line_avg300(row.example, series_spec.line), 300);
    case SeriesMeasure::exact:
      return sample == 0 ? gap_value : example_exact(row, series_spec.line, sample);
  }
  return gap_value;
}

PsiReading example_final_reading(int resource) {
  const ExampleData& example = psi_resources[resource].example;
  PsiReading reading;
  reading.some_avg60 = example.some_avg60;
  reading.some_avg300 = example.some_avg300;
  reading.full_avg60 = example.full_avg60;
  reading.full_avg300 = example.full_avg300;
  reading.has_full = 1;
  return reading;
}
