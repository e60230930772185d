// SPDX-License-Identifier: MIT
// What stallviz's CSV log records, from the resource table and the pressure source.
#include "app/pressure_log.h"

#include <cstdio>

#include "frame/frame_state.h"
#include "pressure/pressure_source.h"
#include "pressure/psi_reader.h"
#include "pressure/resources.h"

std::vector<std::string> pressure_csv_columns() {
  std::vector<std::string> columns;
  for (const PsiResource& resource : psi_resources) columns.push_back(resource.csv_column);
  return columns;
}

// A row whose files could not be opened for want of descriptors keeps its cells empty; the
// first of a run of them says why on standard error, which never blocks the worker.
CsvSampler pressure_csv_sampler(const std::string& app_name) {
  CsvSampler sampler;
  sampler.app_name = app_name;
  sampler.columns = pressure_csv_columns();
  sampler.sample = [source = pressure_source, reported = false]() mutable {
    int shortage = 0;
    std::vector<std::string> texts =
        read_avg10_texts(source.directory, source.file_suffix, shortage);
    if (shortage != 0 && !reported)
      std::fputs(format_open_failure(source, shortage).c_str(), console_stream(error_output));
    reported = shortage != 0;
    return texts;
  };
  return sampler;
}
