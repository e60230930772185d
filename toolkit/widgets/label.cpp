// SPDX-License-Identifier: MIT
// Label construction, text changes and line layout.
#include "toolkit/widgets/label.h"

#include <algorithm>
#include <utility>

#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/text.h"

// Sets up a label, replaces its text and works out where its lines go. layout_lines turns the
// stored text into lines, dropping mnemonic markers first and then wrapping if asked. The number
// of lines and the line height go to label_block_top, and each line's measured width to
// label_line_x. These layout functions only read the label and keep no results, so they follow its
// current text, box and alignments.
Label::Label(Display* dpy, int scr, Window win, GC graphics, DisplayContext* toolkit, int x,
             int y, int width, int height) {
  init_widget_base(*this, dpy, scr, win, graphics, toolkit, x, y, width, height, "GtkLabel",
                   "Label");
  if (current_theme) disabled_fg = theme_color(*current_theme, ThemeRole::muted);
}

void set_text(Label& label, const std::string& text) {
  label.text = text;
  label.sel_start = -1;
  label.sel_end = -1;
}

int label_line_height(const Style& style) { return style.font ? font_height(style) + 2 : 14; }

int label_pad(const Style& style) { return caption_pad(font_height(style)); }

std::string strip_mnemonics(const std::string& text) {
  if (text.find('&') == std::string::npos) return text;
  std::string shown;
  shown.reserve(text.size());
  // A lone "&" at the very end has no byte after it and is dropped: "Save&" gives "Save".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      shown.push_back(text[i]);
    } else if (i + 1 < text.size()) {
      shown.push_back(text[++i]);  // "&&" keeps the second "&", "&x" keeps the x
    }
  }
  return shown;
}

static std::vector<std::string> split_at_spaces(const std::string& text) {
  // Starting with one empty word keeps back() valid. Two spaces in a row yield an empty word
  // between them, so wrap_words can put both back.
  std::vector<std::string> words(1);
  for (char c : text) {
    if (c == ' ')
      words.emplace_back();
    else
      words.back().push_back(c);
  }
  return words;
}

static std::vector<std::string> wrap_words(const std::vector<std::string>& words, XFontStruct* font,
                                           int available) {
  std::vector<std::string> lines;
  std::string current;
  for (const std::string& word : words) {
    // A line's first word is taken unmeasured, so one wider than `available` still gets a line.
    // Leading spaces vanish here, as empty words leave `current` empty.
    if (current.empty()) {
      current = word;
      continue;
    }
    std::string candidate = current + " " + word;
    if (text_width(font, candidate) <= available) {
      current = std::move(candidate);
    } else {
      lines.push_back(std::move(current));
      current = word;
    }
  }
  // The loop leaves the last line unpushed. This push also guarantees at least one line, even for
  // empty text.
  lines.push_back(std::move(current));
  return lines;
}

std::vector<std::string> layout_lines(const Label& label, const Style& style) {
  std::string shown = label.use_underline ? strip_mnemonics(label.text) : label.text;
  if (!label.wrap) return {shown};
  const int available = (label.x2 - label.x1) - 2 * label_pad(style);
  return wrap_words(split_at_spaces(shown), style.font, available);
}

int label_block_top(const Label& label, int line_count, int line_height) {
  const int free_height = label.y2 - label.y1 - line_count * line_height;
  // In a 40-pixel box, two 16-pixel lines leave 8 free, so yalign 0.5 starts them 4 below y1.
  return label.y1 + static_cast<int>(free_height * label.yalign);
}

int label_line_x(const Label& label, int pad, int line_width) {
  const int free_width = label.x2 - label.x1 - 2 * pad - line_width;
  const int x = label.x1 + pad + static_cast<int>(free_width * label.xalign);
  // A line wider than the room makes free_width negative; the clamp keeps its start at the left
  // pad and lets it run over on the right.
  return std::max(x, label.x1 + pad);
}
