// SPDX-License-Identifier: MIT
// Check button drawing: the 15-px box, the check mark or bar, the caption and the focus frame.
#include <X11/Xlib.h>

#include "toolkit/colors.h"
#include "toolkit/draw_pass.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/widget_redraw.h"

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

void set_line_width(const DrawPass& pass, int width) {
  XGCValues values;
  values.line_width = width;
  XChangeGC(pass.display, pass.gc, GCLineWidth, &values);
}

void draw_box(DrawPass& pass, const CheckButton& check, const Style& style,
              const CheckGeometry& g) {
  XSetForeground(pass.display, pass.gc, rgb_pixel(check.display, check.screen, check.box_color));
  fill_color_box(pass, style, Rect{g.box_left, g.box_top, g.box_left + box_size, g.box_bottom},
                 ColourFill{check.box_color, true, 0.0, true});
  XSetForeground(pass.display, pass.gc, style.outline_pixel);
  set_line_width(pass, 1);
  // The anti-aliased box already carries its ring.
  if (pass.color_box_antialiased)
    pass.color_box_antialiased = false;
  else
    XDrawRectangle(pass.display, pass.target, pass.gc, g.box_left, g.box_top, box_size, box_size);
}

void draw_mark(const DrawPass& pass, const CheckButton& check, const Style& style,
               const CheckGeometry& g) {
  if (!check.indeterminate && !check.checked) return;
  int cy = (g.box_top + g.box_bottom) / 2;
  XSetForeground(pass.display, pass.gc, style.fg_pixel);
  set_line_width(pass, 2);
  if (check.indeterminate) {
    XDrawLine(pass.display, pass.target, pass.gc, g.box_left + 3, cy, g.box_right - 3, cy);
  } else {
    int mx = (g.box_left + g.box_right) / 2;
    XDrawLine(pass.display, pass.target, pass.gc, mx - 5, cy, mx - 1, cy + 5);
    XDrawLine(pass.display, pass.target, pass.gc, mx - 1, cy + 5, mx + 5, cy - 5);
  }
  set_line_width(pass, 1);
}

int caption_baseline(const CheckButton& check, const XFontStruct* font) {
  return check.y1 + (check.y2 - check.y1 + font->ascent - font->descent) / 2;
}

void draw_caption(const DrawPass& pass, const CheckButton& check, const Style& style,
                  const CheckGeometry& g) {
  if (!style.font || check.text.empty()) return;
  int baseline = caption_baseline(check, style.font);
  XSetFont(pass.display, pass.gc, style.font->fid);
  XSetForeground(pass.display, pass.gc, style.fg_pixel);
  XDrawString(pass.display, pass.target, pass.gc, g.caption_x, baseline, check.text.data(),
              static_cast<int>(check.text.size()));
}

}  // namespace

void draw(CheckButton& check) {
  if (!check.visible) return;
  DrawPass& pass = begin_widget_draw(check);
  Style style = widget_style(check);
  if (!check.enabled) {
    style.fg_pixel = rgb_pixel(check.display, check.screen, check.disabled_fg);
    style.fg = check.disabled_fg;
    style.loaded = true;
  }
  CheckGeometry g = check_geometry(check);
  draw_box(pass, check, style, g);
  draw_mark(pass, check, style, g);
  draw_caption(pass, check, style, g);
  if (check.has_focus) {
    XSetForeground(pass.display, pass.gc, style.outline_pixel);
    stroke_style_box(pass, style, widget_rect(check));
  }
  finish_widget_draw(pass);
}

// ---- What the redraw pass needs

SignatureChange record_signature(const CheckButton& check, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, check);
  put(out, check.pressed);
  put(out, check.checked);
  put(out, check.indeterminate);
  put(out, check.box_on_right);
  put(out, check.disabled_fg);
  put(out, check.box_color);
  return finish(out);
}

// The box and the focus frame, which stay inside the widget but for their shadow or outline,
// and the caption, drawn whole: it may run past the right edge.
Rect paint_extent(const CheckButton& check, const Rect& frame) {
  if (!check.visible) return Rect{};
  const Style style = widget_style(check);
  Rect extent = box_extent(check, false, frame);
  if (style.font)
    extent = united(extent, text_ink(style.font, check_geometry(check).caption_x,
                                     caption_baseline(check, style.font), check.text));
  return extent;
}
