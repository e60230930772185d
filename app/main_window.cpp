// SPDX-License-Identifier: MIT
// The main window's widgets, their fixed layout, theme overrides and control bindings.
#include "app/main_window.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "app/event_loop.h"
#include "app/ranking_window.h"
#include "app/redraw.h"
#include "frame/frame_state.h"
#include "pressure/bursts.h"
#include "pressure/live_watch.h"
#include "pressure/reports.h"
#include "pressure/resources.h"
#include "pressure/sample_history.h"
#include "pressure/series.h"
#include "pressure/sources/prometheus_watch.h"
#include "pressure/sources/sample_source.h"
#include "pressure/trigger_set.h"
#include "pressure/view_refresh.h"
#include "toolkit/settings.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

Display* display = nullptr;
Window main_window = 0;
Atom wm_delete_atom = 0;
DisplayContext main_context;

unsigned long window_background = 0;
int window_width = 0;
int window_height = 0;
FrameBuffer main_frame;

Label* title_label = nullptr;
Label* status_label = nullptr;
Label* full_label = nullptr;
GraphWidget* graph = nullptr;
ListView* sample_list = nullptr;
Label* top_label = nullptr;
Entry* top_entry = nullptr;
Button* refresh_button = nullptr;
Button* stop_button = nullptr;
Button* example_button = nullptr;
Button* selftest_button = nullptr;
CheckButton* resource_checks[psi_resource_count] = {};
Label* summary_label = nullptr;

PressureContext main_pressure;

namespace {

// Every widget belongs to the main window; inside a redraw pass it draws into the frame.
Drawable target() { return main_window; }

const Theme* theme() { return common_options.theme; }

Rgb role(ThemeRole r) { return theme_color(*theme(), r); }

Label* make_label(int x, int y, int width, int height, const char* text) {
  auto* label = new Label(display, main_context.screen, target(), main_context.gc, &main_context,
                          x, y, width, height);
  if (theme()) label->selection_bg = role(ThemeRole::surface);
  set_text(*label, text);
  return label;
}

GraphWidget* make_graph() {
  auto* g = new GraphWidget(display, main_context.screen, target(), main_context.gc,
                            &main_context, 20, 100, 920, 190);
  if (theme()) {
    g->bg_color = role(ThemeRole::background);
    g->grid_color = role(ThemeRole::border);
    g->axis_color = role(ThemeRole::muted);
  }
  g->series.clear();
  g->view_start = 0;
  g->view_count = 0;
  return g;
}

ListView* make_sample_list() {
  auto* list = new ListView(display, main_context.screen, target(), main_context.gc,
                            &main_context, 20, 300, 920, 230);
  apply_list_theme(*list);
  list->columns.clear();
  set_list_columns(*list, pressure_state);
  return list;
}

Entry* make_top_entry() {
  auto* entry = new Entry(display, main_context.screen, target(), main_context.gc, &main_context,
                          70, 545, 60, 34);
  if (theme()) entry->fill_color = role(ThemeRole::surface);
  set_text(*entry, "20");
  entry->placeholder = "";
  return entry;
}

Button* make_button(int x, int width, const char* caption, void (*action)()) {
  auto* button = new Button(display, main_context.screen, target(), main_context.gc,
                            &main_context, x, 545, width, 34);
  button->text = caption;
  button->on_click = action;
  return button;
}

// Where each resource's check button sits in the bottom row, in resource table order: the core
// resources' places, and narrower places for every row once one beyond them takes part.
struct CheckPlace {
  int x;
  int width;
};
constexpr CheckPlace check_places[] = {{715, 70}, {790, 75}, {870, 75}};
constexpr CheckPlace crowded_check_places[] = {{715, 53}, {773, 53}, {831, 53}, {889, 56}};
static_assert(static_cast<int>(std::size(crowded_check_places)) == psi_resource_count,
              "every resource needs a place for its check button");

constexpr bool core_rows_have_places() {
  for (int r = 0; r < psi_resource_count; ++r)
    if (psi_resources[r].core != (r < static_cast<int>(std::size(check_places)))) return false;
  return true;
}
static_assert(core_rows_have_places(), "the core resources come first, one place each");

const CheckPlace& check_place(int resource) {
  for (int r = 0; r < psi_resource_count; ++r)
    if (!psi_resources[r].core && takes_part(pressure_state.choice, r))
      return crowded_check_places[resource];
  return check_places[resource];
}

// Built field by field rather than through the constructor; each starts as the resource
// table's initial selection does, and no toggle callback runs while building.
CheckButton* make_resource_check(const CheckPlace& place, const PsiResource& resource) {
  auto* check = new CheckButton();
  check->display = display;
  check->screen = main_context.screen;
  check->window = target();
  check->gc = main_context.gc;
  check->context = &main_context;
  check->x1 = place.x;
  check->y1 = 545;
  check->x2 = place.x + place.width;
  check->y2 = 579;
  check->class_name = "GtkCheckButton";
  check->text = "Check me";
  check->text = resource.caption;
  check->style_name.clear();
  check->visible = true;
  check->enabled = true;
  check->has_focus = false;
  check->pressed = false;
  check->checked = resource.selected_at_start;
  check->indeterminate = false;
  check->box_on_right = 0;
  check->disabled_fg = Rgb{140, 140, 140};
  check->box_color = theme() ? role(ThemeRole::surface) : Rgb{255, 255, 255};
  check->on_click = nullptr;
  check->on_toggled = nullptr;
  set_checked(*check, resource.selected_at_start);
  check->on_toggled = [](bool) { on_resource_toggled(main_pressure); };
  return check;
}

// Names the resources that take part, and the cgroup when one is watched or what is shown
// instead of the live watch.
std::string title_text() {
  std::string text = "stallviz -- PSI (pressure stall information) graphs for ";
  const char* separator = "";
  for (int r = 0; r < psi_resource_count; ++r) {
    if (!takes_part(pressure_state.choice, r)) continue;
    text += separator;
    text += psi_resources[r].title_name;
    separator = "/";
  }
  if (main_pressure.sample_source) return text + " " + main_pressure.sample_source->title;
  if (!pressure_source.cgroup.empty()) text += " of " + pressure_source.cgroup;
  if (reads_prometheus(prometheus_source))
    text += " from " + prometheus_source_name(prometheus_source.settings);
  return text;
}

// A server named in the settings feeds the watch, at its tick, with as much history as the
// graph shows.
SampleFeed main_feed() {
  if (!reads_prometheus(prometheus_source)) return SampleFeed{};
  return prometheus_feed(prometheus_source,
                         PrometheusWatch{idle_timeout_ms / 1000.0, graph_window_points});
}

// A new watch on the source's files as they are now: triggers whose file went away (a cgroup
// removed and made again) are armed on them again first. The ranking restarts with it. A log
// shown instead is read anew.
void refresh_watch() {
  std::vector<std::string> refusals;
  rearm_lost_triggers(pressure_triggers, pressure_source, refusals);
  for (const std::string& line : refusals) std::fputs(line.c_str(), main_pressure.err);
  note_armed_triggers(pressure_state, pressure_triggers);
  start_samples(main_pressure);
  ranking_watch_started();
}

void bind_pressure_context() {
  main_pressure.state = &pressure_state;
  main_pressure.status_label = status_label;
  main_pressure.full_label = full_label;
  main_pressure.summary_label = summary_label;
  main_pressure.graph = graph;
  main_pressure.sample_list = sample_list;
  main_pressure.top_entry = top_entry;
  for (int r = 0; r < psi_resource_count; ++r)
    main_pressure.resource_checks[r] = resource_checks[r];
  main_pressure.source = &pressure_source;
  main_pressure.files = &pressure_files;
  main_pressure.feed = main_feed();
  main_pressure.redraw = redraw_all;
  main_pressure.out = stdout;
}

}  // namespace

void build_main_window() {
  title_label = make_label(20, 12, 920, 26, title_text().c_str());
  status_label = make_label(20, 40, 920, 26, "starting live watch...");
  full_label = make_label(20, 68, 920, 26, "");
  graph = make_graph();
  sample_list = make_sample_list();
  top_label = make_label(20, 545, 45, 34, "Top:");
  top_entry = make_top_entry();
  refresh_button = make_button(150, 100, "Refresh", refresh_watch);
  stop_button = make_button(260, 80, "Stop", [] { stop_samples(main_pressure); });
  example_button =
      make_button(350, 180, "Show example data", [] { show_example_data(main_pressure); });
  selftest_button = make_button(540, 165, "Run selftest", [] {
    run_selftest(main_pressure);
    print_ranking_report();
  });
  for (int r = 0; r < psi_resource_count; ++r)
    if (takes_part(pressure_state.choice, r))
      resource_checks[r] = make_resource_check(check_place(r), psi_resources[r]);
  summary_label = make_label(20, 600, 920, 28, "");
  bind_pressure_context();
}

void name_watched_source() {
  if (title_label) set_text(*title_label, title_text());
}

void apply_list_theme(ListView& list) {
  if (!theme()) return;
  list.bg_color = role(ThemeRole::surface);
  list.disabled_text_color = role(ThemeRole::text);
  list.grid_color = role(ThemeRole::border);
  list.selection_color = role(ThemeRole::selection);
}
