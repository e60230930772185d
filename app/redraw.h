// SPDX-License-Identifier: MIT
// The redraw pass: the window's frame brought up to date (as if repainted from a clean
// background), put on the window, then snapshotted.
#pragma once

// False while the window may show something other than the last frame (after an exposure the
// snapshot did not answer, or before the first pass); the next pass then copies all of it.
extern bool window_shows_frame;

void redraw_all();
