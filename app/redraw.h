// SPDX-License-Identifier: MIT
// The redraw pass: the window's frame brought up to date (as if repainted from a clean
// background), put on the window, then snapshotted.
#pragma once

// False while the window may show something other than the last frame (after an exposure the
// snapshot did not answer, or before the first pass); the next pass then copies all of it.
extern bool window_shows_frame;

// The main window's pass.
void redraw_all();
// The same pass for the cgroup ranking's window, while it is open.
void redraw_ranking();
