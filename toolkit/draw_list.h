// SPDX-License-Identifier: MIT
// What a widget draws, recorded as commands: each holds every GC value it needs and the
// rectangle it can touch, so that a drawing can be compared with the one before and replayed
// into any target, through any clip, without the state another drawing left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/rect.h"
#include "toolkit/shape_raster.h"

struct DrawPass;

// One Xlib call each: fill XFillRectangles, fill_arcs XFillArcs, lines XDrawSegments, outline
// XDrawRectangle, arcs XDrawArcs, polyline XDrawLines, text XDrawString; shapes are
// anti-aliased boxes blended in order over what lies beneath them.
enum class DrawOp : std::uint8_t { fill, fill_arcs, lines, outline, arcs, polyline, text, shape };

// The GC values a command draws with; a value its op does not use stays 0.
struct Pen {
  unsigned long pixel = 0;
  int line_width = 0;
  bool dashed = false;
  unsigned long font = 0;
};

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
  std::uint64_t hash = 0;
};

// A box with corners at (x, y) and (x + w, y + h) as a fill takes it, an arc's box and angles, a
// line from (xa, ya) to (xb, yb), a polyline's point.
struct Arc {
  int x, y, w, h, angle, extent;
};
struct Segment {
  int xa, ya, xb, yb;
};

struct DrawList {
  std::vector<DrawCommand> commands;
  // Kept the way the X protocol takes them: x and y as 16-bit signed, sizes as 16-bit unsigned.
  std::vector<int> values;
  std::string text;
  std::vector<PlacedShape> shapes;

  // While a drawing is recorded: whether boxes may be anti-aliased (the rounded look on a
  // visual that allows it), and what the last box fill was, for the outline drawn after it.
  bool antialias = false;
  bool last_fill_antialiased = false;
  Rect last_fill;
  bool color_box_antialiased = false;
};

// Empties the list for a new drawing; `antialias` as the look and the display allow.
void start_drawing(DrawList& list, bool antialias);

void add_fill(DrawList& list, unsigned long pixel, const Rect& box);
void add_fills(DrawList& list, unsigned long pixel, const std::vector<Rect>& boxes);
void add_fill_arcs(DrawList& list, unsigned long pixel, const std::vector<Arc>& arcs);
void add_line(DrawList& list, const Pen& pen, int xa, int ya, int xb, int yb);
void add_lines(DrawList& list, const Pen& pen, const std::vector<Segment>& lines);
// XDrawRectangle(x, y, w, h): the outline of the box from (x, y) to (x + w, y + h).
void add_outline(DrawList& list, const Pen& pen, int x, int y, int w, int h);
void add_arcs(DrawList& list, const Pen& pen, const std::vector<Arc>& arcs);
// A polyline is recorded point by point; fewer than two points record nothing.
void begin_polyline(DrawList& list);
void add_point(DrawList& list, int x, int y);
void end_polyline(DrawList& list, const Pen& pen);
// `ink`: every pixel the text's glyphs can touch (text_ink).
void add_text(DrawList& list, const Pen& pen, int x, int baseline, const std::string& text,
              const Rect& ink);
void add_shape(DrawList& list, const PlacedShape& shape);

// The coordinates of a command, as recorded.
inline const int* values_of(const DrawList& list, const DrawCommand& command) {
  return list.values.data() + command.first_value;
}

bool same_command(const DrawList& a, const DrawCommand& ca, const DrawList& b,
                  const DrawCommand& cb);

// The first command of `before` from `from` on, not far beyond, that equals command k of
// `now`; the size of `before` for none.
std::size_t find_equal(const DrawList& before, std::size_t from, const DrawList& now,
                       std::size_t k);

// Calls changed(command) for every command of either list that the other has no equal of,
// pairing equals in order: outside the rectangles of those, the two drawings give the same
// pixels over the same background.
template <typename Changed>
void for_each_change(const DrawList& before, const DrawList& now, Changed&& changed) {
  const std::size_t old_count = before.commands.size();
  std::size_t next = 0;  // the first command of `before` not yet paired or passed
  for (std::size_t k = 0; k < now.commands.size(); ++k) {
    const std::size_t partner = find_equal(before, next, now, k);
    if (partner == old_count) {
      changed(now.commands[k]);
      continue;
    }
    for (; next < partner; ++next) changed(before.commands[next]);
    next = partner + 1;
  }
  for (; next < old_count; ++next) changed(before.commands[next]);
}

// The rectangles a command can change: its bounds, or an outline's four sides around its hollow.
// Returns how many of `parts` it filled.
int areas_of(const DrawCommand& command, Rect (&parts)[4]);

// Calls covered(rect) for every rectangle the list fills with one colour.
template <typename Covered>
void for_each_fill(const DrawList& list, Covered&& covered) {
  for (const DrawCommand& c : list.commands) {
    if (c.op != DrawOp::fill) continue;
    const int* v = values_of(list, c);
    for (std::uint32_t i = 0; i < c.value_count; i += 4)
      covered(rect_at(v[i], v[i + 1], v[i + 2], v[i + 3]));
  }
}

// Replays every command in order into the pass target; inside a pass that repaints through a
// clip, only those that reach into it.
void replay(DrawPass& pass, const DrawList& list);
