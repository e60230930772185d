// SPDX-License-Identifier: MIT
// What push buttons and check buttons share: button 1 arms them, and a release inside or
// Return/space on the focused one acts (a click, a toggle). No Xlib here.
#pragma once

#include "toolkit/widget_base.h"

// Return or space.
bool is_activation_key(KeySym keysym);

// A press of button 1 on the widget arms it and gives it the focus; true when consumed.
bool arm_on_press(WidgetBase& widget, bool& pressed, int x, int y, int pointer_button);

// A release of button 1 belongs to an armed widget wherever it happens and disarms it; it acts
// only when it happens on the visible widget (releasing outside cancels). True when consumed.
template <typename Act>
bool act_on_release(WidgetBase& widget, bool& pressed, int x, int y, int pointer_button, Act act) {
  if (!pressed || pointer_button != 1) return false;
  pressed = false;
  if (widget.visible && point_in_widget(widget, x, y)) act();
  return true;
}

// Return and space act on the focused, enabled widget; its visibility is deliberately not
// checked. True when consumed.
template <typename Act>
bool act_on_key(const WidgetBase& widget, KeySym keysym, Act act) {
  if (!widget.has_focus || !widget.enabled || !is_activation_key(keysym)) return false;
  act();
  return true;
}
