// SPDX-License-Identifier: MIT
// The urgency hint on bursts, and the focus that withdraws it.
#include "app/window_attention.h"

#include <X11/Xutil.h>

#include "app/main_window.h"
#include "pressure/trigger_set.h"

WindowAttention window_attention;

long attention_event_mask() { return pressure_triggers.armed.empty() ? 0 : FocusChangeMask; }

void call_attention_for_burst() {
  if (window_attention.focused || window_attention.urgent) return;
  set_urgency_hint(true);
  window_attention.urgent = true;
}

// Focus that moves only for a keyboard grab (a window manager's key binding) comes back.
void note_focus_change(const XFocusChangeEvent& event) {
  if (event.mode == NotifyGrab || event.mode == NotifyUngrab) return;
  window_attention.focused = event.type == FocusIn;
  if (!window_attention.focused || !window_attention.urgent) return;
  set_urgency_hint(false);
  window_attention.urgent = false;
}

void set_urgency_hint(bool urgent) {
  XWMHints* hints = XGetWMHints(display, main_window);
  XWMHints fresh{};
  XWMHints* target = hints ? hints : &fresh;
  target->flags = urgent ? target->flags | XUrgencyHint : target->flags & ~XUrgencyHint;
  XSetWMHints(display, main_window, target);
  if (hints) XFree(hints);
  XFlush(display);
}
