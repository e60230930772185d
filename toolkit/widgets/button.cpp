// SPDX-License-Identifier: MIT
// Button behaviour: press, release, keys and activation.
#include "toolkit/widgets/button.h"

#include "toolkit/widgets/push_behaviour.h"

// Turns pointer and key input into activations. The shared push helpers track the pressed flag and
// receive activate as their action, so clicks and keys end in the same place.
Button::Button(Display* dpy, int scr, Window win, GC graphics, DisplayContext* toolkit, int x,
               int y, int width, int height) {
  init_widget_base(*this, dpy, scr, win, graphics, toolkit, x, y, width, height, "GtkButton",
                   "Button");
}

bool press(Button& button, int x, int y, int pointer_button) {
  return arm_on_press(button, button.pressed, x, y, pointer_button);
}

bool release(Button& button, int x, int y, int pointer_button) {
  return act_on_release(button, button.pressed, x, y, pointer_button, [&] { activate(button); });
}

bool key(Button& button, KeySym keysym) {
  return act_on_key(button, keysym, [&] { activate(button); });
}

void activate(Button& button) {
  // Id 0 means no response is recorded. The response is stored before on_click runs, so the
  // callback can already read it.
  if (button.response_id != 0) {
    button.response_pending = true;
    button.last_response = button.response_id;
  }
  if (button.on_click) button.on_click();
}
