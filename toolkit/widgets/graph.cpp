// Graph model: demonstration content, series, view window, ranges, zoom, pan and reactions.
#include "toolkit/widgets/graph.h"

#include "toolkit/settings.h"

GraphWidget::GraphWidget(Display* display, int screen, Window window, GC gc,
                         DisplayContext* context, int x, int y, int width, int height) {
  init_widget_base(*this, display, screen, window, gc, context, x, y, width, height, "XGraph",
                   "Graph");
  if (current_theme) {
    bg_color = theme_color(*current_theme, ThemeRole::background);
    grid_color = theme_color(*current_theme, ThemeRole::border);
    axis_color = theme_color(*current_theme, ThemeRole::muted);
  }
}

void add_series(GraphWidget& graph, const std::string& name, Rgb color,
                const std::vector<double>& values) {
  GraphSeries series;
  series.name = name;
  series.color = color;
  series.values = values;
  graph.series.push_back(std::move(series));
}
