// SPDX-License-Identifier: MIT
// The cgroup ranking's window: made beside the main window, its list kept in step with the
// ranking, and its keys, presses, exposures and close request.
#include "app/ranking_window.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/redraw.h"
#include "app/startup.h"
#include "app/watch_switch.h"
#include "pressure/cgroup_ranking.h"
#include "pressure/sample_history.h"
#include "pressure/text_format.h"

RankingWindow ranking_window;

namespace {

constexpr int list_margin = 10;
constexpr int list_width = 820;
constexpr int list_height = 420;
constexpr int window_gap = 12;
constexpr int border_width = 1;
constexpr int wheel_rows = 3;
constexpr std::size_t report_rows = 10;
// No pointer motion: nothing in the window follows the pointer.
constexpr long ranking_event_mask =
    KeyPressMask | ButtonPressMask | ButtonReleaseMask | ExposureMask | StructureNotifyMask;

struct Place {
  int x = 0;
  int y = 0;
};

// Right of the main window where the screen has room for it, else below it, else over it a
// little lower, so that both can be seen.
Place place_beside(const Rect& main, int width, int height, int screen_width, int screen_height) {
  const int outer_width = width + 2 * border_width;
  const int outer_height = height + 2 * border_width;
  if (main.right + window_gap + outer_width <= screen_width)
    return {main.right + window_gap, main.top};
  if (main.bottom + window_gap + outer_height <= screen_height)
    return {main.left, main.bottom + window_gap};
  return {main.left + 40, main.top + 40};
}

// The main window's outer rectangle on the screen.
Rect main_window_outline(int screen) {
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, main_window, RootWindow(display, screen), 0, 0, &x, &y, &child);
  return Rect{x - border_width, y - border_width, x + window_width + border_width,
              y + window_height + border_width};
}

void create_window(int screen) {
  RankingWindow& w = ranking_window;
  w.width = list_width + 2 * list_margin;
  w.height = list_height + 2 * list_margin;
  const Place place = place_beside(main_window_outline(screen), w.width, w.height,
                                   DisplayWidth(display, screen), DisplayHeight(display, screen));
  w.window = XCreateSimpleWindow(display, RootWindow(display, screen), place.x, place.y,
                                 static_cast<unsigned>(w.width), static_cast<unsigned>(w.height),
                                 border_width, BlackPixel(display, screen), window_background);
  XStoreName(display, w.window, "stallviz: cgroups");
  XSelectInput(display, w.window, ranking_event_mask);
  XSetWMProtocols(display, w.window, &wm_delete_atom, 1);
  set_window_identity(w.window);
  XMapWindow(display, w.window);
  offer_window_icon(w.window);
  w.gc = XCreateGC(display, w.window, 0, nullptr);
  w.context.display = display;
  w.context.window = w.window;
  w.context.screen = screen;
  w.context.gc = w.gc;
  register_styles(w.context);
}

void make_list() {
  RankingWindow& w = ranking_window;
  w.list = new ListView(display, w.context.screen, w.window, w.gc, &w.context, list_margin,
                        list_margin, list_width, list_height);
  apply_list_theme(*w.list);
  w.list->columns = ranking_columns(w.sort);
  w.list->rows.clear();
  w.list->selected = -1;
  w.list->has_focus = true;  // the window's one widget takes its keys without a click first
}

// The list rebuilt from the ranking in the window's order, the selected and the top row where
// their cgroups went.
void show_rows() {
  RankingWindow& w = ranking_window;
  remember_places(w.places, *w.list);
  const std::vector<const RankedCgroup*> rows = ranking_rows(cgroup_ranking, w.sort);
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  w.list->rows.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    w.list->rows[i] = ranking_list_row(*rows[i]);
    keys.push_back(ranking_key(*rows[i]));
  }
  w.list->columns = ranking_columns(w.sort);
  follow_places(w.places, std::move(keys), *w.list);
  w.rows_due = false;
}

void tell(const std::vector<std::string>& notices) {
  for (const std::string& line : notices) std::fputs(line.c_str(), main_pressure.err);
}

// The main window watches the selected row's cgroup (or the machine); a row whose cgroup went
// since it was shown is passed over.
void watch_selected() {
  const RankingWindow& w = ranking_window;
  if (w.list->selected < 0 || w.list->selected >= static_cast<int>(w.places.keys.size())) return;
  const RankedCgroup* row =
      row_of_key(cgroup_ranking, w.places.keys[static_cast<std::size_t>(w.list->selected)]);
  if (row) watch_source(source_of_row(cgroup_ranking, *row));
}

void press_in_list(const XButtonEvent& event) {
  RankingWindow& w = ranking_window;
  ListView& list = *w.list;
  const int x = event.x;
  const int y = event.y;
  if (!press(list, x, y, 1)) return;
  w.held = true;
  w.pressed_header = header_column_at(list, x, y);
  const bool double_click = is_double_click(w.clicks, row_at(list, x, y), event.time);
  redraw_ranking();
  if (double_click) watch_selected();
}

void on_press(const XButtonEvent& event) {
  ListView& list = *ranking_window.list;
  const int button = static_cast<int>(event.button);
  if (button == Button1) {
    press_in_list(event);
  } else if ((button == Button4 || button == Button5) && takes_press(list, event.x, event.y)) {
    scroll_rows(list, button == Button4 ? -wheel_rows : wheel_rows);
    redraw_ranking();
  }
}

// A tick that came while the button was down re-sorts now; so does a click on a header (press
// and release on the same one).
void on_release(const XButtonEvent& event) {
  RankingWindow& w = ranking_window;
  if (event.button != Button1 || !w.held) return;
  w.held = false;
  const int header = w.pressed_header;
  w.pressed_header = -1;
  const bool sorts = header >= 0 && header_column_at(*w.list, event.x, event.y) == header;
  if (sorts) sort_by_header(w.sort, header);
  if (!sorts && !w.rows_due) return;
  show_rows();
  redraw_ranking();
}

void on_key(XKeyEvent& event) {
  char text[32] = {};
  KeySym keysym = 0;
  XLookupString(&event, text, 31, &keysym, nullptr);
  if (keysym == XK_Return || keysym == XK_KP_Enter) {
    watch_selected();
  } else if (key(*ranking_window.list, keysym)) {
    redraw_ranking();
  }
}

void on_expose(const XExposeEvent& event) {
  RankingWindow& w = ranking_window;
  if (expose_from_backing(w.backing, display, w.window, event.x, event.y, event.width,
                          event.height))
    return;
  w.shows_frame = false;
  redraw_ranking();
}

// Only the ranking's window goes: the ranking stops reading and every X resource of the window
// is given back.
void close_ranking_window() {
  RankingWindow& w = ranking_window;
  stop_ranking(cgroup_ranking);
  delete w.list;
  clear_panels(w.context.panels, display);
  if (w.frame.pixmap) XFreePixmap(display, w.frame.pixmap);
  XFreeGC(display, w.gc);
  XDestroyWindow(display, w.window);
  const Window closed = w.window;
  w = RankingWindow{};
  w.closed = closed;
}

void dispatch(XEvent& event) {
  switch (event.type) {
    case KeyPress: on_key(event.xkey); break;
    case ButtonPress: on_press(event.xbutton); break;
    case ButtonRelease: on_release(event.xbutton); break;
    case Expose: on_expose(event.xexpose); break;
    case ConfigureNotify:
      ranking_window.width = event.xconfigure.width;
      ranking_window.height = event.xconfigure.height;
      break;
    case ClientMessage:
      if (static_cast<Atom>(event.xclient.data.l[0]) == wm_delete_atom) close_ranking_window();
      break;
    default: break;
  }
}

}  // namespace

void open_ranking_window() {
  if (!cgroup_ranking.wanted) return;
  create_window(DefaultScreen(display));
  make_list();
  if (pressure_state.live_watch_on) {
    std::vector<std::string> notices;
    start_ranking(cgroup_ranking, notices);
    tell(notices);
  }
  show_rows();
  redraw_ranking();
}

bool ranking_takes_event(XEvent& event) {
  const Window target = event.xany.window;
  if (target == 0 || (target != ranking_window.window && target != ranking_window.closed))
    return false;
  if (target == ranking_window.window) dispatch(event);
  return true;
}

// The list goes on showing the last tick until the first one of this watch.
void ranking_watch_started() {
  if (!ranking_window.window || !pressure_state.live_watch_on) return;
  std::vector<std::string> notices;
  start_ranking(cgroup_ranking, notices);
  tell(notices);
}

void ranking_tick() {
  RankingWindow& w = ranking_window;
  if (!w.window || !pressure_state.live_watch_on) return;
  std::vector<std::string> notices;
  const RankingChange change = tick_ranking(cgroup_ranking, notices);
  tell(notices);
  if (!change.machine && !change.cgroups) return;
  if (w.held) {
    w.rows_due = true;
    return;
  }
  // The machine's row is always the first: its shares alone change no row's place.
  if (change.cgroups || w.list->rows.empty())
    show_rows();
  else
    w.list->rows.front() = ranking_list_row(cgroup_ranking.machine);
  redraw_ranking();
}

void print_ranking_report() {
  if (!ranking_window.window) return;
  write_and_flush(main_pressure.out, format_ranking_report(*ranking_window.list, report_rows));
}
