// Check button behaviour: press, release, keys, toggling and set_checked.
#include "toolkit/widgets/check_button.h"

#include <X11/keysym.h>

CheckButton::CheckButton(Display* display, int screen, Window window, GC gc,
                         DisplayContext* context, int x, int y, int width, int height) {
  init_widget_base(*this, display, screen, window, gc, context, x, y, width, height,
                   "GtkCheckButton", "Check me");
}

bool press(CheckButton& check, int x, int y, int pointer_button) {
  if (!check.visible || !point_in_widget(check, x, y)) return false;
  if (!check.enabled || pointer_button != 1) return false;
  check.has_focus = true;
  check.pressed = true;
  return true;
}

bool release(CheckButton& check, int x, int y, int pointer_button) {
  if (!check.pressed || pointer_button != 1) return false;
  check.pressed = false;
  // Releasing outside cancels the click, but the release still belongs to this
  // check button.
  if (check.visible && point_in_widget(check, x, y)) toggle(check);
  return true;
}

// Visibility is deliberately not checked: a focused check button toggles even while hidden.
bool key(CheckButton& check, KeySym keysym) {
  if (!check.has_focus || !check.enabled) return false;
  if (keysym != XK_Return && keysym != XK_space) return false;
  toggle(check);
  return true;
}

void toggle(CheckButton& check) {
  check.checked = !check.checked;
  check.indeterminate = false;
  if (check.on_toggled) check.on_toggled(check.checked);
  if (check.on_click) check.on_click();
}

void set_checked(CheckButton& check, bool value) {
  if (check.checked == value) return;
  check.checked = value;
  check.indeterminate = false;
  if (check.on_toggled) check.on_toggled(value);
}
