// SPDX-License-Identifier: MIT
// The main thread's loop: X events, Expose answers and the two-second idle sample.
#pragma once

// Returns the exit status (0) after the window manager's close request.
int run_event_loop();
