// SPDX-License-Identifier: MIT
// Check button behaviour: press, release, keys, toggling and set_checked.
#include "toolkit/widgets/check_button.h"

#include "toolkit/widgets/push_behaviour.h"

// Gives the check button its press, release and key handling through the shared push helpers,
// which receive toggle as their action. User input goes through toggle, while set_checked is the
// route for code that wants a given state.
CheckButton::CheckButton(Display* dpy, int scr, Window win, GC graphics, DisplayContext* toolkit, int x,
                         int y, int width, int height) {
  init_widget_base(*this, dpy, scr, win, graphics, toolkit, x, y, width, height,
                   "GtkCheckButton", "Check me");
}

bool press(CheckButton& check, int x, int y, int pointer_button) {
  return arm_on_press(check, check.pressed, x, y, pointer_button);
}

bool release(CheckButton& check, int x, int y, int pointer_button) {
  return act_on_release(check, check.pressed, x, y, pointer_button, [&] { toggle(check); });
}

// A focused check button toggles even while hidden.
bool key(CheckButton& check, KeySym keysym) {
  return act_on_key(check, keysym, [&] { toggle(check); });
}

void toggle(CheckButton& check) {
  // The state is settled before the callbacks, so both see the new value; on_toggled runs before
  // on_click.
  check.checked = !check.checked;
  check.indeterminate = false;
  if (check.on_toggled) check.on_toggled(check.checked);
  if (check.on_click) check.on_click();
}

void set_checked(CheckButton& check, bool value) {
  // An equal value ends here, so an on_toggled handler that sets the same value again does not
  // recurse.
  if (check.checked == value) return;
  check.checked = value;
  check.indeterminate = false;
  if (check.on_toggled) check.on_toggled(value);
}
