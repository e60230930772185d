// Check button drawing: the 15-px box, the check mark or bar, the caption and the focus frame.
#include <X11/Xlib.h>

#include "toolkit/colors.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/widgets/check_button.h"

namespace {

constexpr int box_size = 15;

struct CheckGeometry {
  int box_left = 0;
  int box_top = 0;
  int box_right = 0;
  int box_bottom = 0;
  int caption_x = 0;
};

CheckGeometry check_geometry(const CheckButton& check) {
  CheckGeometry g;
  g.box_top = check.y1 + (check.y2 - check.y1 - box_size) / 2;
  g.box_bottom = g.box_top + box_size;
  if (check.box_on_right == 1) {
    g.box_left = check.x2 - 17;
    g.box_right = check.x2 - 2;
    g.caption_x = check.x1 + 2;
  } else {
    g.box_left = check.x1 + 2;
    g.box_right = check.x1 + 17;
    g.caption_x = check.x1 + 23;
  }
  return g;
}

void set_line_width(const CheckButton& check, int width) {
  XGCValues values;
  values.line_width = width;
  XChangeGC(check.display, check.gc, GCLineWidth, &values);
}

void draw_box(const CheckButton& check, const Style& style, const CheckGeometry& g) {
  XSetForeground(check.display, check.gc, rgb_pixel(check.display, check.screen, check.box_color));
  fill_color_box(check.display, check.window, check.gc, style, check.box_color, true, 0.0,
                 g.box_left, g.box_top, g.box_left + box_size, g.box_bottom, true);
  XSetForeground(check.display, check.gc, style.outline_pixel);
  set_line_width(check, 1);
  // The anti-aliased box already carries its ring.
  if (color_box_antialiased)
    color_box_antialiased = false;
  else
    XDrawRectangle(check.display, check.window, check.gc, g.box_left, g.box_top, box_size,
                   box_size);
}

void draw_mark(const CheckButton& check, const Style& style, const CheckGeometry& g) {
  if (!check.indeterminate && !check.checked) return;
  int cy = (g.box_top + g.box_bottom) / 2;
  XSetForeground(check.display, check.gc, style.fg_pixel);
  set_line_width(check, 2);
  if (check.indeterminate) {
    XDrawLine(check.display, check.window, check.gc, g.box_left + 3, cy, g.box_right - 3, cy);
  } else {
    int mx = (g.box_left + g.box_right) / 2;
    XDrawLine(check.display, check.window, check.gc, mx - 5, cy, mx - 1, cy + 5);
    XDrawLine(check.display, check.window, check.gc, mx - 1, cy + 5, mx + 5, cy - 5);
  }
  set_line_width(check, 1);
}

void draw_caption(const CheckButton& check, const Style& style, const CheckGeometry& g) {
  if (!style.font || check.text.empty()) return;
  int baseline = check.y1 + (check.y2 - check.y1 + style.font->ascent - style.font->descent) / 2;
  XSetFont(check.display, check.gc, style.font->fid);
  XSetForeground(check.display, check.gc, style.fg_pixel);
  XDrawString(check.display, check.window, check.gc, g.caption_x, baseline, check.text.data(),
              static_cast<int>(check.text.size()));
}

}  // namespace

void draw(CheckButton& check) {
  if (!check.visible) return;
  Style style = widget_style(check);
  if (!check.enabled) {
    style.fg_pixel = rgb_pixel(check.display, check.screen, check.disabled_fg);
    style.fg = check.disabled_fg;
    style.loaded = true;
  }
  CheckGeometry g = check_geometry(check);
  draw_box(check, style, g);
  draw_mark(check, style, g);
  draw_caption(check, style, g);
  if (check.has_focus) {
    XSetForeground(check.display, check.gc, style.outline_pixel);
    stroke_style_box(check.display, check.window, check.gc, style, check.x1, check.y1, check.x2,
                     check.y2);
  }
  finish_widget_draw(check);
}
