// The toolkit's context: the X connection, window, screen, GC and the style registry.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "toolkit/style.h"

struct DisplayContext {
  std::vector<Style> styles;
  Display* display = nullptr;
  Window window = 0;
  int screen = 0;
  GC gc = nullptr;
  int active_style = 0;  // used when a widget's style name is empty or unknown
  bool composing = false;  // inside a redraw pass, which flushes once when the frame is shown
};
