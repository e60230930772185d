// SPDX-License-Identifier: MIT
// What stallviz's CSV log records, from the resource table and the pressure source.
#include "app/pressure_log.h"

#include "pressure/pressure_source.h"
#include "pressure/psi_reader.h"
#include "pressure/resources.h"

std::vector<std::string> pressure_csv_columns() {
  std::vector<std::string> columns;
  for (const PsiResource& resource : psi_resources) columns.push_back(resource.csv_column);
  return columns;
}

CsvSampler pressure_csv_sampler(const std::string& app_name) {
  CsvSampler sampler;
  sampler.app_name = app_name;
  sampler.columns = pressure_csv_columns();
  sampler.sample = [source = pressure_source] {
    return read_avg10_texts(source.directory, source.file_suffix);
  };
  return sampler;
}
