// SPDX-License-Identifier: MIT
// Button drawing: the face in the normal, pressed or disabled colours, caption and frames.
#include <utility>

#include "toolkit/colors.h"
#include "toolkit/draw_list.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/button.h"

// A side the inset would make negative is drawn as 0 rather than wrapping around to a huge size.
static int inset_side(int side, int inset) { return side > 2 * inset ? side - 2 * inset : 0; }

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

// In the outline's colour and width, as the flat face's outline is drawn.
static void add_inset_frame(DrawList& list, const Button& button, const Style& style, int inset) {
  add_outline(list, Pen{style.outline_pixel, style.border_width, false, 0}, button.x1 + inset,
              button.y1 + inset, inset_side(button.x2 - button.x1, inset),
              inset_side(button.y2 - button.y1, inset));
}

void record(const Button& button, DrawList& list) {
  start_widget_drawing(list, button);
  if (!button.visible) return;
  const Style style = button_face_style(button);
  draw_button_face(list, style, widget_rect(button));
  if (button.is_default) add_inset_frame(list, button, style, 1);
  draw_centered_label(list, style, widget_rect(button), button.text);
  if (button.has_focus) add_inset_frame(list, button, style, 3);
}

void draw(Button& button) {
  DrawList list;
  record(button, list);
  draw_recorded(button, list);
}
