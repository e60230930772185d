// SPDX-License-Identifier: MIT
// Initialised before main in this order; torn down in reverse: the two consoles (left to the
// end of the process, nothing to release), the mutex, then the logger (whose destructor writes a
// "shutdown" row only if no close ran), then the options.
#include "frame/frame_state.h"

CommonOptions common_options;
CsvLogger csv_logger;
std::mutex logger_mutex;
ConsoleOutput console_output{1};
ConsoleOutput error_output{2};
