// SPDX-License-Identifier: MIT
// Check button: a 15-px box with a mark and a caption beside it; toggles on click or key.
#pragma once

#include <functional>
#include <string>

#include "toolkit/rgb.h"
#include "toolkit/widget_base.h"

struct CheckButton : WidgetBase {
  bool pressed = false;
  bool checked = true;
  bool indeterminate = false;
  int box_on_right = 0;  // 1: box at the right edge, caption at the left
  Rgb disabled_fg{140, 140, 140};
  Rgb box_color{255, 255, 255};
  std::function<void()> on_click;
  std::function<void(bool)> on_toggled;

  CheckButton() = default;  // for records built field by field
  CheckButton(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x,
              int y, int width, int height);
};

bool press(CheckButton& check, int x, int y, int pointer_button);
bool release(CheckButton& check, int x, int y, int pointer_button);
bool key(CheckButton& check, KeySym keysym);
void toggle(CheckButton& check);
void set_checked(CheckButton& check, bool value);

// Records what the check button shows; draw replays it where the check button draws.
struct DrawList;
void record(const CheckButton& check, DrawList& list);
void draw(CheckButton& check);
