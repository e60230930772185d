// Static text: one or more lines with mnemonic markers, wrapping, alignment and a selection.
#pragma once

#include <string>
#include <vector>

#include "toolkit/rgb.h"
#include "toolkit/widget_base.h"

struct Style;

struct Label : WidgetBase {
  double xalign = 0.0;
  double yalign = 0.5;
  bool wrap = false;
  bool selectable = false;
  bool use_underline = true;
  int sel_start = -1;
  int sel_end = -1;
  Rgb disabled_fg{140, 140, 140};  // theme `muted` when a theme is selected
  Rgb selection_bg{160, 190, 230};

  Label(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x, int y,
        int width, int height);
};

// Replaces the text and clears the selection.
void set_text(Label& label, const std::string& text);

int label_line_height(const Style& style);
int label_pad(const Style& style);
std::vector<std::string> layout_lines(const Label& label, const Style& style);

void draw(Label& label);
