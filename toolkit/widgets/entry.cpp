// SPDX-License-Identifier: MIT
// Entry behaviour: input rules, key editing, measurement and scrolling.
#include "toolkit/widgets/entry.h"

#include <X11/keysym.h>

#include <algorithm>

#include "toolkit/rounding.h"
#include "toolkit/settings.h"
#include "toolkit/sizes.h"
#include "toolkit/style.h"
#include "toolkit/text.h"

// Holds the editing model of a single-line text field. Keys enter through handle_key, which moves
// the caret or edits the text, then scrolls the caret into view and reports the change. Measuring
// goes through prefix_width, which keeps its last result in the entry, so code that changes the
// text has to call forget_measure before anything measures again. Caret and anchor are byte
// positions, and equal values mean no selection.
Entry::Entry(Display* dpy, int scr, Window win, GC graphics, DisplayContext* toolkit, int x,
             int y, int width, int height) {
  init_widget_base(*this, dpy, scr, win, graphics, toolkit, x, y, width, height, "GtkEntry",
                   "Sample text");
  caret = anchor = static_cast<int>(text.size());
  if (current_theme) {
    const Theme& t = *current_theme;
    fill_color = theme_color(t, ThemeRole::background);
    disabled_fill_color = theme_color(t, ThemeRole::surface);
    focus_color = theme_color(t, ThemeRole::accent);
    selection_color = theme_color(t, ThemeRole::selection);
    placeholder_color = theme_color(t, ThemeRole::muted);
    disabled_text_color = theme_color(t, ThemeRole::muted);
    caret_color = theme_color(t, ThemeRole::text);
  }
}

// ---- measurement and scrolling

int entry_pad() {
  // The flat look uses a fixed padding; the rounded one scales with the radius base, held to 0 ..
  // 40 first.
  if (!rounded_enabled()) return 8;
  int base = std::min(std::max(toolkit_metrics.radius_base, 0), 40);
  return round_half_away(base * toolkit_metrics.text_pad_scale);
}

static int text_length(const Entry& entry) { return static_cast<int>(entry.text.size()); }

static int measure_from_start(XFontStruct* font, const std::string& text, int count) {
  int width = 0;
  for (int i = 0; i < count; ++i) width += glyph_width(font, text[to_size(i)]);
  return width;
}

static bool extends_last_measure(const PrefixMeasure& last, XFontStruct* font,
                                 const std::string& text, int count) {
  // A forgotten measure has count -1, so it could match only a count of 0, and prefix_width
  // returns before asking about that.
  return count == last.count + 1 && last.font == font && last.text == text.data() &&
         last.size == text.size() &&
         (last.count == 0 || text[to_size(last.count - 1)] == last.last_glyph);
}

// One glyph more than the prefix measured last costs one step; any other is measured anew.
int prefix_width(const Entry& entry, int n) {
  // A count past the text's end measures the whole text. After a prefix of 3, asking for 4 adds
  // one glyph, while asking for 2, or for 3 again, starts from the first byte.
  const int count = std::min(n, text_length(entry));
  if (count <= 0) return 0;
  XFontStruct* font = widget_style(entry).font;
  PrefixMeasure& last = entry.last_measure;
  const char glyph = entry.text[to_size(count - 1)];
  if (extends_last_measure(last, font, entry.text, count)) {
    last.width += glyph_width(font, glyph);
  } else {
    last = PrefixMeasure{font,
                         entry.text.data(),
                         entry.text.size(),
                         count,
                         glyph,
                         measure_from_start(font, entry.text, count)};
  }
  last.count = count;
  last.last_glyph = glyph;
  return last.width;
}

// Called by every edit: a text changed in place may keep its address and size.
static void forget_measure(Entry& entry) { entry.last_measure = PrefixMeasure{}; }

int text_origin_x(const Entry& entry) {
  int pad = entry_pad();
  int left = entry.x1 + pad;
  if (entry.alignment <= 0 || entry.text.empty()) return left;
  // For a width of 200, padding 8 and text 100 px wide, 84 px are free: centred text moves right
  // by 42, right-aligned text by 84. Text that fills the field starts at the left, and scrolling
  // takes over.
  int free = (entry.x2 - entry.x1) - 2 * pad - prefix_width(entry, text_length(entry));
  if (free <= 0) return left;
  return entry.alignment == 1 ? left + free / 2 : left + free;
}

void ensure_caret_visible(Entry& entry) {
  int visible = (entry.x2 - entry.x1) - 2 * entry_pad();
  int c = prefix_width(entry, entry.caret);
  // With 184 px visible and the caret at 250, the scroll becomes 66; moving the caret back to 40
  // then makes it 40. If the padding exceeds the width, visible is negative and this line
  // overshoots, which the next one pulls back to the caret.
  if (c - entry.scroll_x > visible) entry.scroll_x = c - visible;
  if (c < entry.scroll_x) entry.scroll_x = c;
  if (entry.scroll_x < 0) entry.scroll_x = 0;
}

// ---- input rules

static char map_case(int case_mode, char c) {
  // Only ASCII letters change case; other bytes pass through.
  if (case_mode == 1 && c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (case_mode == 2 && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static bool is_printable(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 32 && u <= 126;
}

void set_text(Entry& entry, const std::string& text) {
  std::string content;
  for (char c : text) {
    if (entry.digits_only && !is_digit(c)) continue;
    content.push_back(map_case(entry.case_mode, c));
  }
  // The limit applies after the filter, so refused characters use up no room: "a1b2c3" with digits
  // only and a limit of 2 becomes "12".
  if (entry.max_length > 0 && static_cast<int>(content.size()) > entry.max_length)
    content.resize(static_cast<size_t>(entry.max_length));
  entry.text = content;
  forget_measure(entry);
  entry.caret = entry.anchor = text_length(entry);
  // Scrolling restarts from 0, then moves just far enough to show the caret at the end of the new
  // text.
  entry.scroll_x = 0;
  ensure_caret_visible(entry);
}

// ---- keys

static bool has_selection(const Entry& entry) { return entry.caret != entry.anchor; }
static int selection_start(const Entry& entry) { return std::min(entry.caret, entry.anchor); }
static int selection_end(const Entry& entry) { return std::max(entry.caret, entry.anchor); }

// Positions written from outside (with a shorter text) must not index past the text's end.
static void clamp_positions(Entry& entry) {
  int length = text_length(entry);
  entry.caret = std::clamp(entry.caret, 0, length);
  entry.anchor = std::clamp(entry.anchor, 0, length);
}

static void delete_selection(Entry& entry) {
  // Taken before the erase, because caret and anchor still describe the old text until both are
  // set to this position.
  int start = selection_start(entry);
  entry.text.erase(static_cast<size_t>(start), static_cast<size_t>(selection_end(entry) - start));
  forget_measure(entry);
  entry.caret = entry.anchor = start;
}

// Left, Right, Home and End; false for any other key.
static bool navigate(Entry& entry, KeySym keysym) {
  int target = 0;
  switch (keysym) {
    case XK_Left:
      // With a selection, Left and Right only collapse it to the matching end: caret 5 and anchor
      // 2 give 2 for Left and 5 for Right.
      target = has_selection(entry) ? selection_start(entry) : std::max(entry.caret - 1, 0);
      break;
    case XK_Right:
      target = has_selection(entry) ? selection_end(entry)
                                    : std::min(entry.caret + 1, text_length(entry));
      break;
    case XK_Home:
      target = 0;
      break;
    case XK_End:
      target = text_length(entry);
      break;
    default:
      return false;
  }
  entry.caret = entry.anchor = target;
  ensure_caret_visible(entry);
  return true;
}

// False when there was nothing to delete.
static bool delete_backward(Entry& entry) {
  if (has_selection(entry)) {
    delete_selection(entry);
    return true;
  }
  if (entry.caret < 1) return false;
  entry.text.erase(static_cast<size_t>(entry.caret - 1), 1);
  forget_measure(entry);
  --entry.caret;
  return true;
}

static bool delete_forward(Entry& entry) {
  if (has_selection(entry)) {
    delete_selection(entry);
    return true;
  }
  if (entry.caret >= text_length(entry)) return false;
  entry.text.erase(static_cast<size_t>(entry.caret), 1);
  forget_measure(entry);
  return true;
}

// False when the key typed no printable text (not consumed).
static bool insert_typed(Entry& entry, const char* typed) {
  // An empty string fails here too, since its terminator is not printable. The selection is left
  // alone in that case.
  if (!typed || !is_printable(typed[0])) return false;
  // Deleting first frees room under max_length: a full field of 5 with 2 selected accepts 2 new
  // characters.
  if (has_selection(entry)) delete_selection(entry);
  for (const char* p = typed; *p; ++p) {
    if (!is_printable(*p) || (entry.digits_only && !is_digit(*p))) continue;
    if (entry.max_length > 0 && text_length(entry) >= entry.max_length) break;
    entry.text.insert(static_cast<size_t>(entry.caret), 1, map_case(entry.case_mode, *p));
    forget_measure(entry);
    ++entry.caret;
  }
  return true;
}

// Clearing bit 0x80 maps the keypad's Enter (0xff8d) onto Return (0xff0d), so both activate.
static bool is_return(KeySym keysym) { return (keysym & ~KeySym{0x80}) == XK_Return; }

bool handle_key(Entry& entry, KeySym keysym, const char* typed) {
  if (!entry.has_focus || !entry.enabled) return false;
  entry.caret_shown = true;
  // Must precede everything below, which indexes the text by caret and anchor.
  clamp_positions(entry);
  if (is_return(keysym)) {
    if (entry.on_activate) entry.on_activate();
    return true;
  }
  // Return and navigation come before the editable test, so they work in a read-only entry as
  // well.
  if (navigate(entry, keysym)) return true;
  if (!entry.editable) return false;
  if (keysym == XK_BackSpace) {
    // With nothing to delete, the key still counts as handled, but on_changed does not run.
    if (!delete_backward(entry)) return true;
  } else if (keysym == XK_Delete) {
    if (!delete_forward(entry)) return true;
  } else if (!insert_typed(entry, typed)) {
    return false;
  }
  // Typing moves only the caret; without this the inserted text would end up selected.
  entry.anchor = entry.caret;
  ensure_caret_visible(entry);
  if (entry.on_changed) entry.on_changed();
  return true;
}
