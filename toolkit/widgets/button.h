// SPDX-License-Identifier: MIT
// Push button: a caption on a face that runs its callback on click or Return/space.
#pragma once

#include <functional>
#include <string>

#include "toolkit/rgb.h"
#include "toolkit/widget_base.h"

struct Button : WidgetBase {
  bool pressed = false;
  bool is_default = false;
  int response_id = 0;
  Rgb disabled_fg{140, 140, 140};
  std::function<void()> on_click;
  bool response_pending = false;
  int last_response = 0;

  Button(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x, int y,
         int width, int height);
};

bool press(Button& button, int x, int y, int pointer_button);
bool release(Button& button, int x, int y, int pointer_button);
bool key(Button& button, KeySym keysym);
void activate(Button& button);

// Records the face, caption and frames; draw replays them where the button draws.
struct DrawList;
void record(const Button& button, DrawList& list);
void draw(Button& button);
