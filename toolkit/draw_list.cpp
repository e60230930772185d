// SPDX-License-Identifier: MIT
// Recording draw commands with their bounds, and comparing two drawings.
#include "toolkit/draw_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// ---- Recording

// What the protocol keeps of a coordinate and of a size.
int coordinate(int v) { return static_cast<std::int16_t>(v); }
// Sizes wrap rather than clamp: 65537 becomes 1, and -1 becomes 65535.
int extent(int v) { return static_cast<std::uint16_t>(static_cast<unsigned>(v)); }

// How far a stroke of this width reaches from its path, and how far a polyline's mitred join
// can: X mitres corners down to 11 degrees, (width / 2) / sin(5.5 degrees) past the point.
int stroke_reach(int width) { return width / 2 + 1; }
// 21 / 4 is just above 1 / (2 sin 5.5 degrees), about 5.22; the 3 rounds the division up and the
// last 1 is a spare pixel. Width 4 gives 87 / 4 + 1 = 22, where the mitre reaches 20.9. Width 0 is
// X's thin line, which has no mitre to allow for.
int join_reach(int width) { return width == 0 ? 1 : (width * 21 + 3) / 4 + 1; }

std::uint32_t value_count(const DrawList& list) { return list.value_end; }

void push_values(DrawList& list, int a, int b) {
  // The pointer is good only until the next append, which may move the storage.
  std::int16_t* at = append_values(list, 2);
  at[0] = static_cast<std::int16_t>(a);
  at[1] = static_cast<std::int16_t>(b);
}

void push_values(DrawList& list, int a, int b, int c, int d) {
  std::int16_t* at = append_values(list, 4);
  at[0] = static_cast<std::int16_t>(a);
  at[1] = static_cast<std::int16_t>(b);
  at[2] = static_cast<std::int16_t>(c);
  at[3] = static_cast<std::int16_t>(d);
}

// Closes a command whose values run from `first` to the end of the list's values.
DrawCommand& push_command(DrawList& list, DrawOp op, const Pen& pen, std::uint32_t first,
                          const Rect& bounds) {
  // Values must be pushed before this call, as the count is whatever has been added since `first`.
  // The returned reference lasts only until another command is recorded, since the vector may
  // move.
  DrawCommand& c = list.commands.emplace_back();
  c.op = op;
  c.pen = pen;
  c.bounds = bounds;
  c.first_value = first;
  c.value_count = value_count(list) - first;
  return c;
}

// Appends a box as (x, y, w, h) and gives it back as the protocol takes it.
Rect push_box(DrawList& list, int x, int y, int w, int h) {
  // Bounds are built from the narrowed numbers because those are what gets drawn: an x of 65540 is
  // both recorded and bounded as 4. A width of 40000 is stored as -25536, the same 16 bits, while
  // the returned box keeps 40000.
  const Rect box = rect_at(coordinate(x), coordinate(y), extent(w), extent(h));
  push_values(list, box.left, box.top, box.width(), box.height());
  return box;
}

// Each arc takes six values, its box and then its two angles. The bounds cover the whole box
// whatever the angles, so a quarter arc claims more than it paints.
Rect push_arcs(DrawList& list, const Arc* arcs, std::size_t count) {
  Rect bounds;
  for (const Arc* a = arcs; a != arcs + count; ++a) {
    bounds = united(bounds, push_box(list, a->x, a->y, a->w, a->h));
    push_values(list, a->angle, a->extent);
  }
  return bounds;
}

// The box spanned by the points (x, y) of the values from `first` on, a pixel wide each.
Rect span_of_points(const DrawList& list, std::uint32_t first) {
  // The first point seeds all four sides, so there must be at least one. Points (2, 3) and (7, 3)
  // give {2, 3, 8, 4}, right and bottom being exclusive.
  const std::int16_t* v = list.values.data();
  int left = v[first], right = v[first], top = v[first + 1], bottom = v[first + 1];
  for (std::size_t i = first + 2; i + 1 < list.value_end; i += 2) {
    left = std::min<int>(left, v[i]);
    right = std::max<int>(right, v[i]);
    top = std::min<int>(top, v[i + 1]);
    bottom = std::max<int>(bottom, v[i + 1]);
  }
  return Rect{left, top, right + 1, bottom + 1};
}

}  // namespace

void start_drawing(DrawList& list, bool antialias) {
  list.commands.clear();
  list.value_end = 0;
  list.text_end = 0;
  list.shapes.clear();
  list.antialias = antialias;
  list.last_fill_antialiased = false;
  list.color_box_antialiased = false;
}

// Doubling the size needed keeps this rare: 6 values in use and 4 more wanted make room for 20.
void grow_values(DrawList& list, std::uint32_t n) { list.values.resize(2 * (list.value_end + n)); }

void swap(DrawList& a, DrawList& b) noexcept {
  a.commands.swap(b.commands);
  a.values.swap(b.values);
  std::swap(a.value_end, b.value_end);
  a.text.swap(b.text);
  std::swap(a.text_end, b.text_end);
  a.shapes.swap(b.shapes);
}

void add_fill(DrawList& list, unsigned long pixel, const Rect& box) {
  const std::uint32_t first = value_count(list);
  // push_box runs as an argument, so its four values are in the list by the time push_command
  // counts them; `first` has to be taken in a statement of its own before that.
  push_command(list, DrawOp::fill, Pen{pixel, 0, false, 0}, first,
               push_box(list, box.left, box.top, box.width(), box.height()));
}

void add_fills(DrawList& list, unsigned long pixel, std::initializer_list<Rect> boxes) {
  add_fills(list, pixel, boxes.begin(), boxes.size());
}

void add_fills(DrawList& list, unsigned long pixel, const Rect* boxes, std::size_t count) {
  const std::uint32_t first = value_count(list);
  Rect bounds;
  for (const Rect* b = boxes; b != boxes + count; ++b)
    bounds = united(bounds, push_box(list, b->left, b->top, b->width(), b->height()));
  // All the boxes share one command, whose bounds also take in any gaps between them.
  push_command(list, DrawOp::fill, Pen{pixel, 0, false, 0}, first, bounds);
}

void add_fill_arcs(DrawList& list, unsigned long pixel, const Arc* arcs, std::size_t count) {
  const std::uint32_t first = value_count(list);
  const Rect bounds = push_arcs(list, arcs, count);
  push_command(list, DrawOp::fill_arcs, Pen{pixel, 0, false, 0}, first, grown(bounds, 1));
}

void add_line(DrawList& list, const Pen& pen, int xa, int ya, int xb, int yb) {
  const std::uint32_t first = value_count(list);
  // Narrowed before the minimum and maximum are taken, so that the bounds match the recorded
  // values. A pen of width 3 from (10, 5) to (4, 5) has the path {4, 5, 11, 6} and a reach of 2,
  // giving bounds {2, 3, 13, 8}.
  xa = coordinate(xa);
  ya = coordinate(ya);
  xb = coordinate(xb);
  yb = coordinate(yb);
  push_values(list, xa, ya, xb, yb);
  const Rect path{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb) + 1, std::max(ya, yb) + 1};
  push_command(list, DrawOp::lines, pen, first, grown(path, stroke_reach(pen.line_width)));
}

void add_lines(DrawList& list, const Pen& pen, std::initializer_list<Segment> lines) {
  add_lines(list, pen, lines.begin(), lines.size());
}

void add_lines(DrawList& list, const Pen& pen, const Segment* lines, std::size_t count) {
  const std::uint32_t first = value_count(list);
  for (const Segment* s = lines; s != lines + count; ++s)
    push_values(list, s->xa, s->ya, s->xb, s->yb);
  push_command(list, DrawOp::lines, pen, first,
               grown(span_of_points(list, first), stroke_reach(pen.line_width)));
}

void add_outline(DrawList& list, const Pen& pen, int x, int y, int w, int h) {
  const std::uint32_t first = value_count(list);
  const Rect path = push_box(list, x, y, w, h);
  const int reach = stroke_reach(pen.line_width);
  // X draws the far sides at x + w and y + h, hence the extra pixel on the path. A 20 x 20 outline
  // at (10, 10) with width 1 has a reach of 1, bounds {9, 9, 32, 32} and hollow {11, 11, 30, 30}.
  // In a box too small to have an inside, the hollow's right does not pass its left.
  push_command(list, DrawOp::outline, pen, first,
               grown(Rect{path.left, path.top, path.right + 1, path.bottom + 1}, reach))
      .hollow =
      Rect{path.left + reach, path.top + reach, path.right - reach + 1, path.bottom - reach + 1};
}

void add_arcs(DrawList& list, const Pen& pen, const Arc* arcs, std::size_t count) {
  const std::uint32_t first = value_count(list);
  const Rect bounds = push_arcs(list, arcs, count);
  push_command(list, DrawOp::arcs, pen, first, grown(bounds, stroke_reach(pen.line_width) + 1));
}

// The points follow in the values until end_polyline closes the command.
void begin_polyline(DrawList& list) { list.polyline_start = value_count(list); }

void end_polyline(DrawList& list, const Pen& pen) {
  // Everything recorded since begin_polyline is taken as points, so no other command may be added
  // in between.
  const std::uint32_t first = list.polyline_start;
  if (value_count(list) - first < 4) {  // a single point draws nothing
    // Takes the lone point back out; left in, it would belong to no command yet still count in
    // same_drawing.
    list.value_end = first;
    return;
  }
  push_command(list, DrawOp::polyline, pen, first,
               grown(span_of_points(list, first), join_reach(pen.line_width)));
}

void add_text(DrawList& list, const Pen& pen, int x, int baseline, std::string_view text,
              const Rect& ink) {
  if (text.empty()) return;
  const std::uint32_t first = value_count(list);
  push_values(list, x, baseline);
  DrawCommand& c = push_command(list, DrawOp::text, pen, first, ink);
  // An offset, not a pointer, because later texts may move the storage. No terminator is stored,
  // so the length is needed to read the text back.
  c.first_item = list.text_end;
  c.item_count = static_cast<std::uint32_t>(text.size());
  list.text_end += c.item_count;
  // Resizing the text leaves `c` good, as it refers into the commands.
  if (list.text_end > list.text.size()) list.text.resize(2 * list.text_end);
  std::memcpy(list.text.data() + c.first_item, text.data(), text.size());
}

void add_shape(DrawList& list, const PlacedShape& shape) {
  const std::uint32_t first = value_count(list);
  const ShapeImage& image = cached_shape(shape.params);
  push_values(list, shape.left, shape.top);
  // The ink is measured in the image, where the box starts at the margin, so it is shifted by the
  // corner less the margin: with a margin of 4 and a box placed at 100, image column 0 lands on
  // 96.
  DrawCommand& c =
      push_command(list, DrawOp::shape, Pen{}, first,
                   moved(image.ink, shape.left - image.margin, shape.top - image.margin));
  c.first_item = static_cast<std::uint32_t>(list.shapes.size());
  c.item_count = 1;
  list.shapes.push_back(shape);
}

// ---- Comparing

namespace {

// What two commands share when their drawings up to them are the same: their places in the
// values, text and shapes then agree as well.
bool same_kind(const DrawCommand& a, const DrawCommand& b) {
  return a.op == b.op && a.value_count == b.value_count && a.item_count == b.item_count &&
         a.pen == b.pen;
}

// Only the look is compared here; the corner is in the command's values, which both callers
// compare first.
bool same_shape(const DrawList& a, std::uint32_t i, const DrawList& b, std::uint32_t k) {
  return a.shapes[i].params == b.shapes[k].params;
}

// A list that never held text has no text storage at all, which memcmp may not be handed.
bool same_bytes(const char* a, const char* b, std::size_t count) {
  return count == 0 || std::memcmp(a, b, count) == 0;
}

}  // namespace

bool same_command(const DrawList& a, const DrawCommand& ca, const DrawList& b,
                  const DrawCommand& cb) {
  // Offsets into the storage are left out of the comparison, so a command still matches its equal
  // after others were inserted before it. The bounds come first as a cheap way to tell most
  // differing commands apart.
  if (ca.bounds != cb.bounds || !same_kind(ca, cb)) return false;
  const std::int16_t* va = values_of(a, ca);
  const std::int16_t* vb = values_of(b, cb);
  if (ca.value_count > 8)  // a polyline's points: memcmp pays off
    return std::memcmp(va, vb, ca.value_count * sizeof *va) == 0;
  for (std::uint32_t n = 0; n < ca.value_count; ++n)
    if (va[n] != vb[n]) return false;
  if (ca.op == DrawOp::text)
    return same_bytes(a.text.data() + ca.first_item, b.text.data() + cb.first_item, ca.item_count);
  return ca.op != DrawOp::shape || same_shape(a, ca.first_item, b, cb.first_item);
}

bool same_place(const DrawList& a, const DrawCommand& ca, const DrawList& b,
                const DrawCommand& cb) {
  const std::int16_t* va = values_of(a, ca);
  const std::int16_t* vb = values_of(b, cb);
  // Sizes and later points are ignored: a polyline that keeps its first point matches however many
  // points follow.
  return ca.op == cb.op && ca.value_count >= 2 && cb.value_count >= 2 && va[0] == vb[0] &&
         va[1] == vb[1];
}

bool same_drawing(const DrawList& a, const DrawList& b) {
  // Each length is compared before its contents, since the comparisons read as much of `b` as `a`
  // holds. Only the recorded part of the values and text counts, not the spare storage behind it.
  if (a.value_end != b.value_end ||
      !std::equal(a.values.begin(), a.values.begin() + a.value_end, b.values.begin()) ||
      a.text_end != b.text_end || !same_bytes(a.text.data(), b.text.data(), a.text_end) ||
      a.shapes.size() != b.shapes.size() ||
      !std::equal(a.commands.begin(), a.commands.end(), b.commands.begin(), b.commands.end(),
                  same_kind))
    return false;
  for (std::uint32_t i = 0; i < a.shapes.size(); ++i)
    if (!same_shape(a, i, b, i)) return false;
  return true;
}

std::size_t find_near(const DrawList& in, std::size_t from, const DrawList& of, std::size_t k) {
  constexpr std::size_t window = 8;
  // At most 8 commands are tried, so a mismatch never costs a scan of the whole list. From 25 in a
  // list of 30 it tries 25 to 29; from the very end it tries none and returns the size.
  const std::size_t end = std::min(in.commands.size(), from + window);
  for (std::size_t j = from; j < end; ++j)
    if (same_command(in, in.commands[j], of, of.commands[k])) return j;
  return in.commands.size();
}

Rect ground_of(const DrawList& list) {
  if (list.commands.empty()) return Rect{};
  const DrawCommand& first = list.commands.front();
  // Four values mean exactly one box. A fill of several is turned down because its bounds may
  // include gaps it never paints, which would not be opaque ground.
  return first.op == DrawOp::fill && first.value_count == 4 ? first.bounds : Rect{};
}
