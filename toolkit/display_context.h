// SPDX-License-Identifier: MIT
// The toolkit's context: the X connection, window, screen, GC, the style registry, and the
// drawing pass its widgets paint in.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "toolkit/draw_pass.h"
#include "toolkit/panel_cache.h"
#include "toolkit/style.h"

struct DisplayContext {
  std::vector<Style> styles;
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  GC gc = nullptr;
  int active_style = 0;  // used when a widget's style name is empty or unknown
  DrawPass pass;
  PanelCache panels;
};
