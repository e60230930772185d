// Entry behaviour: input rules, key editing, measurement and scrolling.
#include "toolkit/widgets/entry.h"

#include "toolkit/settings.h"

Entry::Entry(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x,
             int y, int width, int height) {
  init_widget_base(*this, display, screen, window, gc, context, x, y, width, height, "GtkEntry",
                   "Sample text");
  caret = anchor = static_cast<int>(text.size());
  if (current_theme) {
    const Theme& t = *current_theme;
    fill_color = theme_color(t, ThemeRole::background);
    disabled_fill_color = theme_color(t, ThemeRole::surface);
    focus_color = theme_color(t, ThemeRole::accent);
    selection_color = theme_color(t, ThemeRole::selection);
    placeholder_color = theme_color(t, ThemeRole::muted);
    disabled_text_color = theme_color(t, ThemeRole::muted);
    caret_color = theme_color(t, ThemeRole::text);
  }
}
