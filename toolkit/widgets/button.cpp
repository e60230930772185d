// Button behaviour: press, release, keys and activation.
#include "toolkit/widgets/button.h"

Button::Button(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x,
               int y, int width, int height) {
  init_widget_base(*this, display, screen, window, gc, context, x, y, width, height, "GtkButton",
                   "Button");
}
