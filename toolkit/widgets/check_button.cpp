// Check button behaviour: press, release, keys, toggling and set_checked.
#include "toolkit/widgets/check_button.h"

CheckButton::CheckButton(Display* display, int screen, Window window, GC gc,
                         DisplayContext* context, int x, int y, int width, int height) {
  init_widget_base(*this, display, screen, window, gc, context, x, y, width, height,
                   "GtkCheckButton", "Check me");
}
