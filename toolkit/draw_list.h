// SPDX-License-Identifier: MIT
// What a widget draws, recorded as commands: each holds every GC value it needs and the
// rectangle it can touch, so that a drawing can be compared with the one before and replayed
// (draw_replay.h) into any target, through any clip, without the state another drawing left
// behind. No Xlib here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "toolkit/rect.h"
#include "toolkit/shape_raster.h"

// One Xlib call each: fill XFillRectangles, fill_arcs XFillArcs, lines XDrawSegments, outline
// XDrawRectangle, arcs XDrawArcs, polyline XDrawLines, text XDrawString; a shape is an
// anti-aliased box blended over what lies beneath it.
enum class DrawOp : std::uint8_t { fill, fill_arcs, lines, outline, arcs, polyline, text, shape };

// The GC values a command draws with; a value its op does not use stays 0.
struct Pen {
  unsigned long pixel = 0;
  int line_width = 0;
  bool dashed = false;
  unsigned long font = 0;
};

inline bool operator==(const Pen& a, const Pen& b) {
  return a.pixel == b.pixel && a.line_width == b.line_width && a.dashed == b.dashed &&
         a.font == b.font;
}

struct DrawCommand {
  DrawOp op = DrawOp::fill;
  Pen pen;
  Rect bounds;  // every pixel the command can change
  Rect hollow;  // inside `bounds`, what it leaves as it is (an outline's inside); may be empty
  // Its coordinates in the list's `values`, and its bytes in `text` or its box in `shapes`.
  std::uint32_t first_value = 0;
  std::uint32_t value_count = 0;
  std::uint32_t first_item = 0;
  std::uint32_t item_count = 0;
};

// An arc in its box at (x, y), w by h, from `angle` over `extent` (64ths of a degree), and a
// line from (xa, ya) to (xb, yb).
struct Arc {
  int x, y, w, h, angle, extent;
};
struct Segment {
  int xa, ya, xb, yb;
};

struct DrawList {
  std::vector<DrawCommand> commands;
  // Kept the way the X protocol takes them, 16 bits each: x and y signed, sizes unsigned (their
  // bits kept as they are), so that a replay hands them to Xlib as they lie. Only the first
  // `value_end` are the drawing's: the storage grows and stays, so recording writes in place.
  std::vector<std::int16_t> values;
  std::uint32_t value_end = 0;
  std::uint32_t polyline_start = 0;  // where the points of the polyline being recorded begin
  std::vector<char> text;  // the texts' bytes, the first `text_end` of it, kept the same way
  std::uint32_t text_end = 0;
  std::vector<PlacedShape> shapes;

  // While a drawing is recorded: whether boxes may be anti-aliased (the rounded look on a
  // visual that allows it), what the last box fill was, for the outline drawn after it, and
  // whether the last colour box was anti-aliased, carrying its own ring.
  bool antialias = false;
  bool last_fill_antialiased = false;
  Rect last_fill;
  bool color_box_antialiased = false;
};

// Empties the list for a new drawing, keeping its storage; `antialias` as the look and the
// display allow.
void start_drawing(DrawList& list, bool antialias);

// Exchanges two drawings, storage and all (not what recording one keeps on the way).
void swap(DrawList& a, DrawList& b) noexcept;

void add_fill(DrawList& list, unsigned long pixel, const Rect& box);
void add_fills(DrawList& list, unsigned long pixel, std::initializer_list<Rect> boxes);
void add_fills(DrawList& list, unsigned long pixel, const Rect* boxes, std::size_t count);
void add_fill_arcs(DrawList& list, unsigned long pixel, const Arc* arcs, std::size_t count);
void add_line(DrawList& list, const Pen& pen, int xa, int ya, int xb, int yb);
void add_lines(DrawList& list, const Pen& pen, std::initializer_list<Segment> lines);
void add_lines(DrawList& list, const Pen& pen, const Segment* lines, std::size_t count);
// XDrawRectangle(x, y, w, h): the outline of the box from (x, y) to (x + w, y + h).
void add_outline(DrawList& list, const Pen& pen, int x, int y, int w, int h);
void add_arcs(DrawList& list, const Pen& pen, const Arc* arcs, std::size_t count);
// A polyline is recorded point by point; fewer than two points record nothing.
void begin_polyline(DrawList& list);
// Makes room for `n` more values than the drawing has: the rare case of append_values.
void grow_values(DrawList& list, std::uint32_t n);

// Room for `n` more values at the end of the drawing's, to be written.
inline std::int16_t* append_values(DrawList& list, std::uint32_t n) {
  if (list.value_end + n > list.values.size()) grow_values(list, n);
  std::int16_t* at = list.values.data() + list.value_end;
  list.value_end += n;
  return at;
}

inline void add_point(DrawList& list, int x, int y) {
  std::int16_t* at = append_values(list, 2);
  at[0] = static_cast<std::int16_t>(x);
  at[1] = static_cast<std::int16_t>(y);
}
void end_polyline(DrawList& list, const Pen& pen);
// `ink`: every pixel the text's glyphs can touch (text_ink).
void add_text(DrawList& list, const Pen& pen, int x, int baseline, std::string_view text,
              const Rect& ink);
void add_shape(DrawList& list, const PlacedShape& shape);

// The coordinates of a command, as recorded.
inline const std::int16_t* values_of(const DrawList& list, const DrawCommand& command) {
  return list.values.data() + command.first_value;
}

bool same_command(const DrawList& a, const DrawCommand& ca, const DrawList& b,
                  const DrawCommand& cb);

// Whether the two commands draw the same kind of thing from the same point (a text's start, a
// box's corner, a line's first end): one drawn otherwise in its place, not a command more or
// less.
bool same_place(const DrawList& a, const DrawCommand& ca, const DrawList& b,
                const DrawCommand& cb);

// Where command `k` of `of` appears again in `in` within a few commands from `from` on; the
// size of `in` for nowhere near.
std::size_t find_near(const DrawList& in, std::size_t from, const DrawList& of, std::size_t k);

// Whether the two drawings are the same, command for command.
bool same_drawing(const DrawList& a, const DrawList& b);

// Calls changed(command) for every command of either list that the other has no equal of,
// pairing equals in order: outside the rectangles of those, the two drawings give the same
// pixels over the same background. Where the two part, one command drawn otherwise (in its
// place, or with the next ones equal again) counts as replaced, a few commands inserted or
// removed are found as such, and anything else counts as replaced.
template <typename Changed>
void for_each_change(const DrawList& before, const DrawList& now, Changed&& changed) {
  if (same_drawing(before, now)) return;
  const std::size_t old_count = before.commands.size();
  const std::size_t new_count = now.commands.size();
  std::size_t i = 0;
  std::size_t k = 0;
  while (i < old_count && k < new_count) {
    const DrawCommand& was = before.commands[i];
    const DrawCommand& is = now.commands[k];
    if (same_command(before, was, now, is)) {
      ++i;
      ++k;
    } else if (same_place(before, was, now, is) ||
               (i + 1 < old_count && k + 1 < new_count &&
                same_command(before, before.commands[i + 1], now, now.commands[k + 1]))) {
      changed(before.commands[i++]);
      changed(now.commands[k++]);
    } else if (const std::size_t in_now = find_near(now, k + 1, before, i); in_now < new_count) {
      for (; k < in_now; ++k) changed(now.commands[k]);
    } else if (const std::size_t in_old = find_near(before, i + 1, now, k); in_old < old_count) {
      for (; i < in_old; ++i) changed(before.commands[i]);
    } else {
      changed(before.commands[i++]);
      changed(now.commands[k++]);
    }
  }
  for (; i < old_count; ++i) changed(before.commands[i]);
  for (; k < new_count; ++k) changed(now.commands[k]);
}

// The rectangles a command can change: its bounds, or an outline's four sides around its hollow.
// Returns how many of `parts` it filled.
inline int areas_of(const DrawCommand& command, Rect (&parts)[4]) {
  return outside_of(command.bounds, command.hollow, parts);
}

// The rectangle the drawing fills with one colour before it draws anything else (its opaque
// ground), or empty.
Rect ground_of(const DrawList& list);
