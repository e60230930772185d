// SPDX-License-Identifier: MIT
// What stallviz's CSV log records, from the series choice and the pressure source.
#include "app/pressure_log.h"

#include "pressure/pressure_source.h"
#include "pressure/sample_history.h"
#include "pressure/series_log.h"

std::vector<std::string> pressure_csv_columns() {
  return series_log_columns(pressure_state.choice);
}

CsvSampler pressure_csv_sampler(const std::string& app_name) {
  CsvSampler sampler;
  sampler.app_name = app_name;
  sampler.columns = pressure_csv_columns();
  sampler.sample = [log = SeriesLogSampler{pressure_state.choice, pressure_source, {}}]() mutable {
    return sample_log_cells(log);
  };
  return sampler;
}
