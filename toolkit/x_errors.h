// SPDX-License-Identifier: MIT
// X error handling: protocol errors are recorded and never end the process (requests whose
// failure matters report it as a value); a lost server connection ends it with status 1
// through exit(), so exit handlers still run.
#pragma once

void install_x_error_handlers();

// Protocol errors seen so far, and the error code of the latest one.
unsigned long x_error_count();
int last_x_error_code();
