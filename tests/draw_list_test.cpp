// SPDX-License-Identifier: MIT
// Draw lists without an X server: which commands two drawings do not share, where a command
// can draw, and the damage made disjoint and banded for the clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/draw_list.h"
#include "toolkit/rect_set.h"

namespace {

// Builds draw lists by hand and checks, with no display open, what the toolkit reports about them.
// The comparison test records a standard drawing and one altered copy per case, then gathers the
// corner of each command that differs. The others check the areas of single commands, the ground
// fill, and rectangle unions measured against a pixel count. Rectangles are half-open, with right
// and bottom just outside, and the expected numbers rely on that.
const Pen thin{0x111111, 1, false, 0};
const Pen text_pen{0x222222, 0, false, 7};

// A small drawing: a ground, an outline, two captions and a line; each case changes one thing.
struct Drawing {
  unsigned long ground = 0xffffff;
  bool something_in_front = false;
  const char* first_caption = "121";  // null: none
  bool captions_swapped = false;
  Pen line = thin;
};

// The bounds allow six pixels a character, so no font is needed: "121" at x 5 spans 5 to 23.
void caption(DrawList& list, int x, const std::string& text) {
  add_text(list, text_pen, x, 20, text, Rect{x, 9, x + 6 * static_cast<int>(text.size()), 23});
}

// Commands are compared as a sequence, so the order of these calls matters.
void draw(DrawList& list, const Drawing& d) {
  start_drawing(list, false);
  if (d.something_in_front) add_fill(list, 0x000000, Rect{200, 0, 210, 10});
  add_fill(list, d.ground, Rect{0, 0, 100, 40});
  add_outline(list, thin, 0, 0, 99, 39);
  if (d.captions_swapped) caption(list, 50, "0.50%");
  if (d.first_caption) caption(list, 5, d.first_caption);
  if (!d.captions_swapped) caption(list, 50, "0.50%");
  add_line(list, d.line, 2, 30, 98, 30);
}

// The left and top of every command one of the drawings lacks.
using Places = std::multiset<std::pair<int, int>>;

// A command altered in place is reported twice, once from each list, so a plain set would lose one
// of the two; an added or removed one is reported once.
Places changes(const DrawList& before, const DrawList& now) {
  Places found;
  for_each_change(before, now,
                  [&](const DrawCommand& c) { found.insert({c.bounds.left, c.bounds.top}); });
  return found;
}

TEST(DrawListComparison, OnlyCommandsWithoutAnEqualInOrderChange) {
  struct Case {
    const char* change;
    void (*apply)(Drawing&);
    std::vector<Places> acceptable;  // a swap may keep either of the two
  };
  // The line starts at (2, 30): its bounds begin at (1, 29) for width 1 and at (0, 28) for width
  // 2, so that case finds one place from each list.
  const Case cases[] = {
      {"nothing", [](Drawing&) {}, {{}}},
      {"a caption's text", [](Drawing& d) { d.first_caption = "122"; }, {{{5, 9}, {5, 9}}}},
      {"a command more in front", [](Drawing& d) { d.something_in_front = true; }, {{{200, 0}}}},
      {"a command less in the middle", [](Drawing& d) { d.first_caption = nullptr; }, {{{5, 9}}}},
      {"two commands drawn the other way round",
       [](Drawing& d) { d.captions_swapped = true; },
       {{{5, 9}, {5, 9}}, {{50, 9}, {50, 9}}}},
      {"the line's width", [](Drawing& d) { d.line.line_width = 2; }, {{{1, 29}, {0, 28}}}},
      {"the line dashed", [](Drawing& d) { d.line.dashed = true; }, {{{1, 29}, {1, 29}}}},
      {"the ground's colour", [](Drawing& d) { d.ground = 0xfefefe; }, {{{0, 0}, {0, 0}}}},
  };
  DrawList before;
  draw(before, Drawing{});
  for (const Case& c : cases) {
    Drawing changed;
    c.apply(changed);
    DrawList now;
    draw(now, changed);
    const Places found = changes(before, now);
    EXPECT_NE(std::find(c.acceptable.begin(), c.acceptable.end(), found), c.acceptable.end())
        << c.change;
  }
}

TEST(DrawCommandAreas, EachCommandReachesWhatItCanDraw) {
  DrawList list;
  start_drawing(list, false);
  // The right side lies on column 10 + 20 = 30 and the bottom on row 20, so the drawn part ends
  // before 31 and 21; the bounds keep one pixel more on each side.
  add_outline(list, thin, 10, 10, 20, 10);
  Rect parts[4];
  ASSERT_EQ(areas_of(list.commands[0], parts), 4) << "an outline's four sides";
  EXPECT_EQ(list.commands[0].hollow, (Rect{11, 11, 30, 20})) << "1 px wide: its inside is left";
  EXPECT_EQ(list.commands[0].bounds, (Rect{9, 9, 32, 22}));

  begin_polyline(list);
  add_point(list, 100, 100);
  end_polyline(list, Pen{1, 2, false, 0});
  EXPECT_EQ(list.commands.size(), 1u) << "a single point draws nothing";

  begin_polyline(list);
  // The spike at (110, 50) opens by about 23 degrees and needs only some 5 px of mitre, yet the
  // bounds must allow for the sharpest join: 1 / sin(5.5 degrees) is about 10.4, rounded up to 11.
  for (int x : {100, 110, 120}) add_point(list, x, x == 110 ? 50 : 100);
  end_polyline(list, Pen{1, 2, false, 0});
  ASSERT_EQ(list.commands.size(), 2u);
  // X mitres joins down to 11 degrees: 2 px lines reach (2 / 2) / sin(5.5 degrees) past a point.
  EXPECT_LE(list.commands[1].bounds.top, 50 - 11);
  EXPECT_GE(list.commands[1].bounds.right, 120 + 11);

  add_fill(list, 1, Rect{-40000, 5, -39990, 15});
  EXPECT_EQ(list.commands[2].bounds.left, 25536) << "coordinates as the protocol's 16 bits";
}

TEST(DrawListGround, IsAFirstFillOfOneRectangle) {
  DrawList list;
  start_drawing(list, false);
  EXPECT_TRUE(ground_of(list).empty());
  add_fill(list, 1, Rect{5, 5, 50, 50});
  add_fill(list, 2, Rect{0, 0, 100, 100});
  EXPECT_EQ(ground_of(list), (Rect{5, 5, 50, 50}));
  // Starting again empties the list; otherwise the fill at (5, 5) would still come first.
  start_drawing(list, false);
  add_fills(list, 1, {Rect{0, 0, 10, 10}, Rect{20, 0, 30, 10}});
  EXPECT_TRUE(ground_of(list).empty()) << "two bars of a flat box are no ground";
}

// Counts, over a small grid, the pixels a set covers, and whether its rectangles overlap.
int covered_pixels(const std::vector<Rect>& rects, bool& overlap) {
  int covered = 0;
  overlap = false;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) {
      int n = 0;
      // Each test adds 0 or 1, so n is how many rectangles hold this pixel; one of no width, like
      // {3, 3, 3, 9}, adds nothing.
      for (const Rect& r : rects) n += x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      covered += n > 0;
      overlap = overlap || n > 1;
    }
  return covered;
}

TEST(RectSet, TheUnionIsDisjointBandedAndExact) {
  const std::vector<std::vector<Rect>> cases = {
      {},
      {{5, 5, 20, 20}},
      {{5, 5, 20, 20}, {10, 10, 30, 25}},
      {{5, 5, 20, 20}, {5, 5, 20, 20}, {0, 40, 50, 42}},
      {{0, 0, 10, 50}, {20, 0, 30, 50}, {5, 10, 25, 12}, {40, 49, 41, 50}, {3, 3, 3, 9}},
  };
  for (const std::vector<Rect>& rects : cases) {
    const RectSet set = union_of(rects);
    bool overlap_in = false;
    bool overlap_out = false;
    // The third case gives 225 + 300 - 100 = 425 on both sides.
    EXPECT_EQ(covered_pixels(set.rects, overlap_out), covered_pixels(rects, overlap_in));
    EXPECT_FALSE(overlap_out);
    for (std::size_t i = 1; i < set.rects.size(); ++i) {
      const Rect& a = set.rects[i - 1];
      const Rect& b = set.rects[i];
      const bool same_band = a.top == b.top && a.bottom == b.bottom;
      // Within a band < is strict, so rectangles that touch must have been joined into one; bands
      // themselves may touch.
      EXPECT_TRUE(same_band ? a.right < b.left : a.bottom <= b.top) << "banded, YX order";
    }
  }
  const RectSet set = union_of({{0, 0, 10, 10}, {20, 20, 30, 30}});
  EXPECT_FALSE(meets(set, Rect{12, 12, 18, 18})) << "between the two, inside their box";
  EXPECT_TRUE(meets(set, Rect{25, 5, 35, 21}));
  // The result is one box round all the pieces: 5 to 10 from the first rectangle and 20 to 25 from
  // the second give 5 to 25, the empty middle included.
  EXPECT_EQ(part_in(set, Rect{5, 5, 25, 25}), (Rect{5, 5, 25, 25}));
  EXPECT_EQ(part_in(set, Rect{5, 5, 15, 15}), (Rect{5, 5, 10, 10}));
}

}  // namespace
