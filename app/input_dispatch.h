// SPDX-License-Identifier: MIT
// Routing keys, presses, releases and motion through the fixed widget chains.
#pragma once

#include <X11/Xlib.h>

struct Entry;

void dispatch_key(XKeyEvent& event);
void dispatch_press(const XButtonEvent& event);
void dispatch_release(const XButtonEvent& event);
void dispatch_motion(const XMotionEvent& event);

// The caret index whose position lies nearest to the pointer x; ties keep the smaller index.
int nearest_caret_index(const Entry& entry, int pointer_x);
