// SPDX-License-Identifier: MIT
// What stallviz's CSV log records: one column per chosen series, and a sample row read from the
// process's pressure source.
#pragma once

#include <string>
#include <vector>

#include "frame/background_worker.h"

// The columns of the process's series choice.
std::vector<std::string> pressure_csv_columns();

// The sampler the background worker logs with, `app_name` in every row's app column; it keeps
// its own copy of the pressure source and the series choice, and its own previous reads. With
// a server as the source, it takes the server's newest values instead, reading no file.
CsvSampler pressure_csv_sampler(const std::string& app_name);
