// SPDX-License-Identifier: MIT
// Press and activation keys shared by push buttons and check buttons.
#include "toolkit/widgets/push_behaviour.h"

#include <X11/keysym.h>

bool is_activation_key(KeySym keysym) { return keysym == XK_Return || keysym == XK_space; }

bool arm_on_press(WidgetBase& widget, bool& pressed, int x, int y, int pointer_button) {
  if (!takes_press(widget, x, y) || pointer_button != 1) return false;
  widget.has_focus = true;
  pressed = true;
  return true;
}
