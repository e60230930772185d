// Label construction, text changes and line layout.
#include "toolkit/widgets/label.h"

#include "toolkit/settings.h"

Label::Label(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x,
             int y, int width, int height) {
  init_widget_base(*this, display, screen, window, gc, context, x, y, width, height, "GtkLabel",
                   "Label");
  if (current_theme) disabled_fg = theme_color(*current_theme, ThemeRole::muted);
}

void set_text(Label& label, const std::string& text) {
  label.text = text;
  label.sel_start = -1;
  label.sel_end = -1;
}
