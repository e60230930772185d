// SPDX-License-Identifier: MIT
// Check button drawing: the 15-px box, the check mark or bar, the caption and the focus frame.
#include "toolkit/colors.h"
#include "toolkit/draw_list.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/check_button.h"

namespace {

// Records a check button as box, mark, caption and focus frame, in that order, so later parts lie
// on top. One geometry, worked out from the widget's corners, places the first three. Draw records
// into a fresh list and replays it.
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
  // Centres the box vertically: y1 10 and y2 40 give a top of 10 + 15 / 2 = 17 and a bottom of 32.
  g.box_top = check.y1 + (check.y2 - check.y1 - box_size) / 2;
  g.box_bottom = g.box_top + box_size;
  // Only 1 moves the box right. Either way it keeps 2 px from the widget's edge; on the left, the
  // caption starts 6 px after the box.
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

void add_box(DrawList& list, const CheckButton& check, const Style& style, const CheckGeometry& g) {
  const unsigned long box_pixel = rgb_pixel(check.display, check.screen, check.box_color);
  fill_color_box(list, style, Rect{g.box_left, g.box_top, g.box_left + box_size, g.box_bottom},
                 ColourFill{check.box_color, true, 0.0, true, box_pixel});
  // The anti-aliased box already carries its ring.
  if (!list.color_box_antialiased)
    add_outline(list, Pen{style.outline_pixel, 1, false, 0}, g.box_left, g.box_top, box_size,
                box_size);
}

void add_mark(DrawList& list, const CheckButton& check, const Style& style,
              const CheckGeometry& g) {
  // Indeterminate wins over checked: its bar is drawn whatever checked says.
  if (!check.indeterminate && !check.checked) return;
  const int cy = (g.box_top + g.box_bottom) / 2;
  const Pen pen{style.fg_pixel, 2, false, 0};
  if (check.indeterminate) {
    add_line(list, pen, g.box_left + 3, cy, g.box_right - 3, cy);
  } else {
    // With the box from 2 to 17 across and 17 to 32 down, the tick runs from (4, 24) to (8, 29)
    // and up to (14, 19).
    const int mx = (g.box_left + g.box_right) / 2;
    add_line(list, pen, mx - 5, cy, mx - 1, cy + 5);
    add_line(list, pen, mx - 1, cy + 5, mx + 5, cy - 5);
  }
}

int caption_baseline(const CheckButton& check, const XFontStruct* font) {
  // Centres ascent plus descent, not the baseline: y1 10, y2 40, ascent 12 and descent 4 give 29,
  // so the text spans 17 to 33.
  return check.y1 + (check.y2 - check.y1 + font->ascent - font->descent) / 2;
}

}  // namespace

void record(const CheckButton& check, DrawList& list) {
  start_widget_drawing(list, check);
  // The list is already emptied, so a hidden check button replays nothing.
  if (!check.visible) return;
  Style style = widget_style(check);
  if (!check.enabled) {
    style.fg_pixel = rgb_pixel(check.display, check.screen, check.disabled_fg);
    style.fg = check.disabled_fg;
    style.loaded = true;
  }
  const CheckGeometry g = check_geometry(check);
  add_box(list, check, style, g);
  add_mark(list, check, style, g);
  if (style.font)
    add_font_text(list, style.font, style.fg_pixel, g.caption_x,
                  caption_baseline(check, style.font), check.text);
  if (check.has_focus) stroke_style_box(list, style, widget_rect(check));
}

void draw(CheckButton& check) {
  DrawList list;
  record(check, list);
  draw_recorded(check, list);
}
