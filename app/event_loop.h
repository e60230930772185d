// SPDX-License-Identifier: MIT
// The main thread's loop: X events, Expose answers and the two-second idle sample.
#pragma once

// The quiet time after which the live watch takes a sample: its tick.
constexpr int idle_timeout_ms = 2000;

// Returns the exit status (0) after the window manager's close request.
int run_event_loop();
