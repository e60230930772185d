// SPDX-License-Identifier: MIT
// Process-wide state of the application frame. Defined in one translation unit in this
// order, which fixes the reverse order of their teardown at exit.
#pragma once

#include <mutex>

#include "frame/console_output.h"
#include "frame/csv_logger.h"
#include "frame/options.h"

extern CommonOptions common_options;
extern CsvLogger csv_logger;
extern std::mutex logger_mutex;  // held around every sample row and by close()
extern ConsoleOutput console_output;  // standard output; main thread only
extern ConsoleOutput error_output;    // standard error; the worker writes to it too
