// SPDX-License-Identifier: MIT
// What stallviz's CSV log records, from the series choice and the pressure source, or the
// server's newest values.
#include "app/pressure_log.h"

#include <cstdio>

#include "frame/frame_state.h"
#include "pressure/pressure_source.h"
#include "pressure/sample_history.h"
#include "pressure/series_log.h"
#include "pressure/sources/prometheus_watch.h"

std::vector<std::string> pressure_csv_columns() {
  return series_log_columns(pressure_state.choice);
}

// A row whose files could not be opened for want of descriptors keeps its cells empty; the
// first of a run of them says why on standard error, which never blocks the worker.
CsvSampler pressure_csv_sampler(const std::string& app_name) {
  CsvSampler sampler;
  sampler.app_name = app_name;
  sampler.columns = pressure_csv_columns();
  if (reads_prometheus(prometheus_source)) {
    sampler.sample = prometheus_log_cells(prometheus_source);
    return sampler;
  }
  sampler.sample = [log = SeriesLogSampler{pressure_state.choice, pressure_source, {}},
                    reported = false]() mutable {
    std::vector<std::string> cells = sample_log_cells(log);
    if (log.shortage != 0 && !reported)
      std::fputs(format_open_failure(log.source, log.shortage).c_str(),
                 console_stream(error_output));
    reported = log.shortage != 0;
    return cells;
  };
  return sampler;
}
