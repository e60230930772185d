// The worker thread behind --logging and --screenshot, and the SIGINT/SIGTERM handlers.
#pragma once

#include <X11/Xlib.h>

// Does nothing unless a screenshot or logging was requested. Ends the process with status 2
// when the CSV log cannot be opened.
void start_background_worker(Display* display, Window window);
