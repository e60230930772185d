// SPDX-License-Identifier: MIT
// Single-line text field: caret, selection, horizontal scrolling, placeholder and input rules.
// Text is a byte string; positions are byte indexes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "toolkit/rgb.h"
#include "toolkit/widget_base.h"

// The prefix measured last, so that measuring the next longer one adds a single glyph (a draw
// measures every prefix in turn). The entry's own edits forget it; the font, the text's
// address and size and the prefix's last byte must match too.
struct PrefixMeasure {
  const void* font = nullptr;
  const char* text = nullptr;
  std::size_t size = 0;
  int count = -1;
  char last_glyph = 0;
  int width = 0;
};

struct Entry : WidgetBase {
  std::string placeholder = "Type here...";
  int caret = 0;
  int anchor = 0;  // the selection runs from min(caret, anchor) to max(caret, anchor)
  int scroll_x = 0;
  int max_length = 0;  // 0 or less: unlimited
  bool editable = true;
  bool password = false;
  bool reveal_password = false;
  int alignment = 0;  // 0 left, 1 centre, other positive values right
  int case_mode = 0;  // 0 keep, 1 upper, 2 lower
  bool digits_only = false;
  bool hide_selection_unfocused = false;
  bool select_all_on_click = false;
  bool mouse_selecting = false;
  bool caret_shown = true;
  Rgb fill_color{255, 255, 255};
  Rgb disabled_fill_color{235, 235, 235};
  Rgb focus_color{60, 120, 200};
  Rgb selection_color{180, 205, 245};
  Rgb placeholder_color{150, 150, 150};
  Rgb disabled_text_color{140, 140, 140};
  Rgb caret_color{20, 20, 20};
  std::function<void()> on_changed;
  std::function<void()> on_activate;
  mutable PrefixMeasure last_measure;

  Entry(Display* display, int screen, Window window, GC gc, DisplayContext* context, int x, int y,
        int width, int height);
};

// Replaces the content through the input rules; does not call on_changed.
void set_text(Entry& entry, const std::string& text);

// `typed` is the text XLookupString produced for the key (may be empty or null).
bool handle_key(Entry& entry, KeySym keysym, const char* typed);

int entry_pad();
int prefix_width(const Entry& entry, int n);
int text_origin_x(const Entry& entry);
void ensure_caret_visible(Entry& entry);

// Records what the entry shows; draw replays it where the entry draws.
struct DrawList;
void record(const Entry& entry, DrawList& list);
void draw(Entry& entry);
