// SPDX-License-Identifier: MIT
// Button drawing: the face in the normal, pressed or disabled colours, caption and frames.
#include <X11/Xlib.h>

#include <utility>

#include "toolkit/colors.h"
#include "toolkit/draw_pass.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/widget_redraw.h"

// A side the inset would make negative is drawn as 0 rather than wrapping around to a huge size.
static unsigned int inset_side(int side, int inset) {
  return side > 2 * inset ? static_cast<unsigned int>(side - 2 * inset) : 0u;
}

static Style button_face_style(const Button& button) {
  Style style = widget_style(button);
  if (!button.enabled) {
    style.fg_pixel = rgb_pixel(button.display, button.screen, button.disabled_fg);
    style.fg = button.disabled_fg;
    style.loaded = true;
  }
  if (button.pressed) {
    std::swap(style.bg_pixel, style.bg_pressed_pixel);
    style.bg = style.bg_pressed;
  }
  return style;
}

static void draw_inset_frame(const DrawPass& pass, const Button& button, const Style& style,
                             int inset) {
  XSetForeground(pass.display, pass.gc, style.outline_pixel);
  XDrawRectangle(pass.display, pass.target, pass.gc, button.x1 + inset, button.y1 + inset,
                 inset_side(button.x2 - button.x1, inset),
                 inset_side(button.y2 - button.y1, inset));
}

void draw(Button& button) {
  if (!button.visible) return;
  DrawPass& pass = begin_widget_draw(button);
  Style style = button_face_style(button);
  draw_button_face(pass, style, widget_rect(button));
  if (button.is_default) draw_inset_frame(pass, button, style, 1);
  draw_centered_label(pass, style, widget_rect(button), button.text);
  if (button.has_focus) draw_inset_frame(pass, button, style, 3);
  finish_widget_draw(pass);
}

// ---- What the redraw pass needs

SignatureChange record_signature(const Button& button, std::string& recorded) {
  SignatureWriter out(recorded);
  put_base(out, button);
  put(out, button.pressed);
  put(out, button.is_default);
  put(out, button.disabled_fg);
  return finish(out);
}

// The face with its outline or shadow, and the caption (shortened to the width, but a tall font
// reaches above and below).
Rect paint_extent(const Button& button, const Rect& frame) {
  if (!button.visible) return Rect{};
  const Style style = widget_style(button);
  const CaptionPlace caption = place_caption(style, widget_rect(button), button.text);
  return united(box_extent(button, false, frame),
                text_ink(style.font, caption.x, caption.baseline, caption.shown));
}

bool face_comes_first(const Button&) { return true; }
