// SPDX-License-Identifier: MIT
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

// Font ascent + descent + 2, or 14 without a font.
int label_line_height(const Style& style);
int label_pad(const Style& style);

// "&&" shows as "&"; a single "&" is dropped and the byte after it kept as it is.
std::string strip_mnemonics(const std::string& text);

// The lines to show: one, or with `wrap` the words (split at single spaces) packed into the
// width between the pads; a word is never broken.
std::vector<std::string> layout_lines(const Label& label, const Style& style);

// Top of the block of lines, and the left end of a line of that width.
int label_block_top(const Label& label, int line_count, int line_height);
int label_line_x(const Label& label, int pad, int line_width);

// Records what the label shows, where and in which colours; draw replays it where the label
// draws.
struct DrawList;
void record(const Label& label, DrawList& list);
void draw(Label& label);
