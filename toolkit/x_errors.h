// SPDX-License-Identifier: MIT
// X error handling: protocol errors are recorded and never end the process (requests whose
// failure matters report it as a value); a lost server connection ends it with status 1
// through exit(), so exit handlers still run.
#pragma once

#include <cstdio>

// `report` takes the line on a lost connection; it must not block the way out.
void install_x_error_handlers(std::FILE* report = stderr);

// Protocol errors seen so far, and the error code of the latest one.
unsigned long x_error_count();
int last_x_error_code();
