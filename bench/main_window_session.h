// SPDX-License-Identifier: MIT
// The real main window opened on the server in $DISPLAY, as the program opens it, for the
// benchmarks that drive its redraw passes.
#pragma once

#include <string>

struct LogFeed;

// Parses "stallviz [--theme NAME]", opens the window and waits for its first Expose; the
// console goes to /dev/null. With an open `replay`, the window is built for its log, shown in
// place of the live watch. False when the display or the options fail.
bool open_main_window(const std::string& theme, LogFeed* replay = nullptr);
