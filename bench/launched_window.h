// SPDX-License-Identifier: MIT
// What the benchmark helpers share: starting the program under test with its standard output
// redirected, and finding its window by name.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

// Starts argv[0] with argv; its standard output goes to `output_fd`. -1 when fork fails.
pid_t start_command(char** argv, int output_fd);
// SIGTERM, then waits for it to end.
void stop_command(pid_t pid);

// The display in $DISPLAY with every protocol error ignored, since the windows looked at may
// vanish at any time; null when it cannot be opened.
Display* open_display_ignoring_errors();

// The first window under the root whose name is `name`, or 0.
Window find_named_window(Display* display, const char* name);
