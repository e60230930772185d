// Button behaviour: press, release, keys and activation.
#include "toolkit/widgets/button.h"

#include <X11/keysym.h>

Button::Button(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x,
               int y, int width, int height) {
  init_widget_base(*this, display, screen, window, gc, context, x, y, width, height, "GtkButton",
                   "Button");
}

bool press(Button& button, int x, int y, int pointer_button) {
  if (!button.visible || !point_in_widget(button, x, y)) return false;
  if (!button.enabled || pointer_button != 1) return false;
  button.has_focus = true;
  button.pressed = true;
  return true;
}

bool release(Button& button, int x, int y, int pointer_button) {
  if (!button.pressed || pointer_button != 1) return false;
  button.pressed = false;
  // Releasing outside cancels the click, but the release still belongs to this
  // button.
  if (button.visible && point_in_widget(button, x, y)) activate(button);
  return true;
}

bool key(Button& button, KeySym keysym) {
  if (!button.has_focus || !button.enabled) return false;
  if (keysym != XK_Return && keysym != XK_space) return false;
  activate(button);
  return true;
}

void activate(Button& button) {
  if (button.response_id != 0) {
    button.response_pending = true;
    button.last_response = button.response_id;
  }
  if (button.on_click) button.on_click();
}
