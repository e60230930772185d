// SPDX-License-Identifier: MIT
// The shared widget fields, and where a widget's recorded drawing is replayed.
#include "toolkit/widget_base.h"

#include <X11/Xlib.h>

#include "toolkit/aa_compositing.h"
#include "toolkit/display_context.h"
#include "toolkit/draw_list.h"
#include "toolkit/draw_replay.h"
#include "toolkit/rounded_rect.h"
#include "toolkit/style.h"

// Fills the fields that widgets share, resolves their style, answers their hit tests and replays
// their recorded drawings. A widget's constructor calls init_widget_base first. To draw, a widget
// empties its list through start_widget_drawing, records into it and hands it to draw_recorded.
void init_widget_base(WidgetBase& widget, Display* display, int screen, Window window, GC gc,
                      DisplayContext* context, int x, int y, int width, int height,
                      const char* class_name, const char* text) {
  widget.display = display;
  widget.screen = screen;
  widget.window = window;
  widget.gc = gc;
  widget.context = context;
  widget.x1 = x;
  widget.y1 = y;
  // The far corner is stored, not the size: x 10 with width 100 gives x2 110.
  widget.x2 = x + width;
  widget.y2 = y + height;
  widget.class_name = class_name;
  widget.text = text;
  widget.style_name.clear();
  widget.visible = true;
  widget.enabled = true;
  widget.has_focus = false;
}

Style widget_style(const WidgetBase& widget) {
  // Without a context there is nothing to resolve against, so a default Style comes back.
  if (!widget.context) return Style{};
  return resolve_style(*widget.context, widget.style_name);
}

bool point_in_widget(const WidgetBase& widget, int x, int y) {
  int radius = corner_radius_for(widget.x2 - widget.x1, widget.y2 - widget.y1, 0);
  return point_in_rounded_rect(x, y, widget.x1, widget.y1, widget.x2, widget.y2, radius);
}

bool takes_press(const WidgetBase& widget, int x, int y) {
  return widget.visible && widget.enabled && point_in_widget(widget, x, y);
}

void start_widget_drawing(DrawList& list, const WidgetBase& widget) {
  start_drawing(list, antialias_possible(widget.display));
}

void draw_recorded(const WidgetBase& widget, const DrawList& list) {
  if (list.commands.empty()) return;
  DrawPass& pass = widget.context->pass;
  if (!pass.composing) aim_pass(pass, widget.display, widget.window, widget.gc);
  replay(pass, list);
  // Inside a redraw pass the target stays as it was aimed, and no widget flushes on its own.
  if (!pass.composing) XFlush(pass.display);
}
