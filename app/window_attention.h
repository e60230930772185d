// SPDX-License-Identifier: MIT
// The window's call for attention when a trigger reports a burst: the urgency hint, set on a
// burst while the window lacks focus and withdrawn once it gets focus. Focus events are
// selected only while triggers are armed.
#pragma once

#include <X11/Xlib.h>

struct WindowAttention {
  bool focused = false;  // no focus until the server says so
  bool urgent = false;
};

extern WindowAttention window_attention;

// FocusChangeMask while triggers are armed, else nothing.
long attention_event_mask();

void call_attention_for_burst();
void note_focus_change(const XFocusChangeEvent& event);

// Sets or clears XUrgencyHint in the window's WM_HINTS, keeping its other hints.
void set_urgency_hint(bool urgent);
