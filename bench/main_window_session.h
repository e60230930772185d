// SPDX-License-Identifier: MIT
// The real main window opened on the server in $DISPLAY, as the program opens it, for the
// benchmarks that drive its redraw passes.
#pragma once

#include <string>

// Parses "stallviz [--theme NAME]", opens the window and waits for its first Expose; the
// console goes to /dev/null. False when the display or the options fail.
bool open_main_window(const std::string& theme);
