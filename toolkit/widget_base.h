// SPDX-License-Identifier: MIT
// The leading fields of every widget record, and the constructor convention they share.
#pragma once

#include <string>

#include "toolkit/rect.h"
#include "toolkit/x_handles.h"

struct DisplayContext;

struct WidgetBase {
  Display* display = nullptr;
  int screen = 0;
  Window window = 0;  // the drawable the widget paints into outside a redraw pass
  GC gc = nullptr;
  DisplayContext* context = nullptr;
  // Hit tests count both edges as inside: x1 <= x <= x2, y1 <= y <= y2.
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  std::string class_name;
  std::string text;
  std::string style_name;  // empty: the context's active style
  bool visible = true;
  bool enabled = true;
  bool has_focus = false;
};

void init_widget_base(WidgetBase& widget, Display* display, int screen, Window window, GC gc,
                      DisplayContext* context, int x, int y, int width, int height,
                      const char* class_name, const char* text);

// The box the widget draws in: its corners as half-open bounds, the way fills take them (hit
// tests, unlike drawing, count x2 and y2 as inside).
inline Rect widget_rect(const WidgetBase& w) { return Rect{w.x1, w.y1, w.x2, w.y2}; }

// Whether a point hits the widget: its rounded outline (the radius of a box without text) in
// the rounded look, the inclusive rectangle in the flat look.
bool point_in_widget(const WidgetBase& widget, int x, int y);

// The style the widget draws with, resolved afresh (a copy).
struct Style;
Style widget_style(const WidgetBase& widget);

// The first step of every press handler: a press counts only on a visible, enabled widget that
// the point hits.
bool takes_press(const WidgetBase& widget, int x, int y);

// Empties the list for the widget's drawing: boxes are anti-aliased in the rounded look, where
// the widget's display can show it.
struct DrawList;
void start_widget_drawing(DrawList& list, const WidgetBase& widget);

// Replays the widget's drawing where it draws: into its context's pass, which is either the
// redraw pass composing a frame or, outside one, aimed at the widget's own drawable (and then
// flushed). A widget draws only with a context; an empty drawing does nothing.
void draw_recorded(const WidgetBase& widget, const DrawList& list);
