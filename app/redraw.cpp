// The redraw pass. Each pass composes the whole window off-screen from a clean background and
// puts it on the window with one copy, so a frame never depends on the frames before it.
#include "app/redraw.h"

#include "app/main_window.h"
#include "toolkit/backing_store.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/graph.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

namespace {

template <typename Widget>
void draw_if_built(Widget* widget) {
  if (widget) draw(*widget);
}

void prepare_frame() {
  int depth = DefaultDepth(display, main_context.screen);
  if (ensure_frame_buffer(main_frame, display, main_window, window_width, window_height, depth))
    retarget_widgets(main_frame.pixmap);
  clear_frame(main_frame, display, main_context.gc, window_background);
}

}  // namespace

void redraw_all() {
  main_context.composing = true;
  prepare_frame();
  // Drawn in this order: later widgets paint over earlier ones where they overlap.
  draw_if_built(title_label);
  draw_if_built(status_label);
  draw_if_built(full_label);
  draw_if_built(graph);
  draw_if_built(sample_list);
  draw_if_built(top_label);
  draw_if_built(top_entry);
  draw_if_built(refresh_button);
  draw_if_built(stop_button);
  draw_if_built(example_button);
  draw_if_built(selftest_button);
  for (CheckButton* check : resource_checks) draw_if_built(check);
  draw_if_built(summary_label);
  present_frame(main_frame, display, main_window, main_context.gc);
  main_context.composing = false;
  XFlush(display);
  update_backing(display, main_window, main_frame);
}
