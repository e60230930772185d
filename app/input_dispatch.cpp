// SPDX-License-Identifier: MIT
// The fixed widget chains for keys, presses, releases and motion. A consumed event ends in one
// redraw pass; an event no widget takes causes none (motion always redraws).
#include "app/input_dispatch.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <initializer_list>

#include "app/main_window.h"
#include "app/redraw.h"
#include "pressure/view_refresh.h"
#include "toolkit/widget_base.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/list_view.h"

namespace {

// The four buttons in chain order, then the resource check buttons; the first that consumes wins.
template <typename Handler>
bool offer_to_buttons_and_checks(Handler handler) {
  for (Button* button : {refresh_button, stop_button, example_button, selftest_button})
    if (button && handler(*button)) return true;
  for (CheckButton* check : resource_checks)
    if (check && handler(*check)) return true;
  return false;
}

bool press_entry(int x, int y, int pointer_button) {
  if (!top_entry) return false;
  Entry& entry = *top_entry;
  if (!takes_press(entry, x, y) || pointer_button != 1) return false;
  entry.has_focus = true;
  entry.caret_shown = true;
  entry.caret = entry.anchor = nearest_caret_index(entry, x);
  if (entry.select_all_on_click) {
    entry.anchor = 0;
    entry.caret = static_cast<int>(entry.text.size());
  }
  entry.mouse_selecting = true;
  ensure_caret_visible(entry);
  return true;
}

// The graph reacts to the wheel and to button 1; other buttons only give it the focus and
// fall through to the list.
bool press_graph(int x, int y, int pointer_button) {
  if (!graph || !takes_press(*graph, x, y)) return false;
  graph_press(*graph, x, y, pointer_button);
  return pointer_button == 1 || pointer_button == 4 || pointer_button == 5;
}

}  // namespace

int nearest_caret_index(const Entry& entry, int pointer_x) {
  int t = pointer_x - text_origin_x(entry) + entry.scroll_x;
  int best = 0;
  int best_distance = std::abs(t);
  int length = static_cast<int>(entry.text.size());
  for (int n = 1; n <= length; ++n) {
    int d = std::abs(t - prefix_width(entry, n));
    if (d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}

void dispatch_key(XKeyEvent& event) {
  char text[32] = {};
  KeySym keysym = 0;
  int length = XLookupString(&event, text, 31, &keysym, nullptr);
  text[length > 0 ? length : 0] = '\0';

  // The entry's step does not end the chain: a focused button still sees the same key.
  bool entry_consumed = top_entry && handle_key(*top_entry, keysym, text);
  if (entry_consumed) refresh_graph_and_list(main_pressure);

  if (offer_to_buttons_and_checks([&](auto& w) { return key(w, keysym); }) ||
      entry_consumed) {
    redraw_all();
    return;
  }
  if (graph && graph->has_focus && graph->enabled && graph_key(*graph, keysym)) {
    redraw_all();
    return;
  }
  if (sample_list && key(*sample_list, keysym)) redraw_all();
}

void dispatch_press(const XButtonEvent& event) {
  int x = event.x;
  int y = event.y;
  int b = static_cast<int>(event.button);
  if (offer_to_buttons_and_checks([&](auto& w) { return press(w, x, y, b); }) ||
      press_entry(x, y, b) || press_graph(x, y, b)) {
    redraw_all();
    return;
  }
  if (sample_list && press(*sample_list, x, y, b)) redraw_all();
}

void dispatch_release(const XButtonEvent& event) {
  int x = event.x;
  int y = event.y;
  int b = static_cast<int>(event.button);
  if (offer_to_buttons_and_checks([&](auto& w) { return release(w, x, y, b); })) {
    redraw_all();
    return;
  }
  if (b != 1) return;
  if (top_entry && top_entry->mouse_selecting) {
    top_entry->mouse_selecting = false;
    redraw_all();
  } else if (graph && graph->dragging) {
    graph_release(*graph, b);
    redraw_all();
  }
}

void dispatch_motion(const XMotionEvent& event) {
  if (top_entry && top_entry->mouse_selecting) {
    top_entry->caret = nearest_caret_index(*top_entry, event.x);
    ensure_caret_visible(*top_entry);
  } else if (graph) {
    graph_motion(*graph, event.x, event.y);
  }
  redraw_all();
}
