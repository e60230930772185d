// SPDX-License-Identifier: MIT
// Filling the shared widget fields.
#include "toolkit/widget_base.h"

#include <X11/Xlib.h>

#include "toolkit/display_context.h"
#include "toolkit/rounded_rect.h"
#include "toolkit/style.h"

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

DrawPass& begin_widget_draw(const WidgetBase& widget) {
  DrawPass& pass = widget.context->pass;
  if (!pass.composing) aim_pass(pass, widget.display, widget.window, widget.gc);
  return pass;
}

void finish_widget_draw(const DrawPass& pass) {
  if (!pass.composing) XFlush(pass.display);
}
