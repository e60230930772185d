// SPDX-License-Identifier: MIT
// What stallviz's CSV log records: one column per resource, and a sample row of the raw avg10
// texts read from the process's pressure source.
#pragma once

#include <string>
#include <vector>

#include "frame/background_worker.h"

std::vector<std::string> pressure_csv_columns();

// The sampler the background worker logs with, `app_name` in every row's app column; it keeps
// its own copy of the pressure source.
CsvSampler pressure_csv_sampler(const std::string& app_name);
