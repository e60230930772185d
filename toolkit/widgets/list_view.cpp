// List view behaviour: demo content, columns, hit tests, selection keys and scrolling.
#include "toolkit/widgets/list_view.h"

#include "toolkit/settings.h"

ListView::ListView(Display* display, int screen, Window window, GC gc, DisplayContext* context,
                   int x, int y, int width, int height) {
  init_widget_base(*this, display, screen, window, gc, context, x, y, width, height, "TListView",
                   "TListView");
  if (current_theme) {
    bg_color = theme_color(*current_theme, ThemeRole::background);
    grid_color = theme_color(*current_theme, ThemeRole::border);
    disabled_text_color = theme_color(*current_theme, ThemeRole::muted);
  }
  columns = {{"Name", 130}, {"Size", 70}, {"Type", 110}};
  rows = {{{"alpha.txt", "12 KB", "Text file"}},  {{"beta.png", "340 KB", "PNG image"}},
          {{"gamma.cpp", "8 KB", "C++ source"}},  {{"delta.zip", "1.2 MB", "Archive"}},
          {{"epsilon", "-", "Folder"}},           {{"zeta.dat", "96 KB", "Data file"}}};
}

void add_column(ListView& list, const std::string& title, int width) {
  list.columns.push_back({title, width});
}
