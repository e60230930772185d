// Button drawing: the face in the normal, pressed or disabled colours, caption and frames.
#include <X11/Xlib.h>

#include <utility>

#include "toolkit/colors.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/button.h"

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

static void draw_inset_frame(const Button& button, const Style& style, int inset) {
  int w = button.x2 - button.x1;
  int h = button.y2 - button.y1;
  XSetForeground(button.display, button.gc, style.outline_pixel);
  XDrawRectangle(button.display, button.window, button.gc, button.x1 + inset, button.y1 + inset,
                 inset_side(w, inset), inset_side(h, inset));
}

void draw(Button& button) {
  if (!button.visible) return;
  Style style = button_face_style(button);
  draw_button_face(button.display, button.window, button.gc, style, button.x1, button.y1, button.x2,
                   button.y2);
  if (button.is_default) draw_inset_frame(button, style, 1);
  draw_centered_label(button.display, button.window, button.gc, style, button.x1, button.y1,
                      button.x2, button.y2, button.text);
  if (button.has_focus) draw_inset_frame(button, style, 3);
  finish_widget_draw(button);
}
