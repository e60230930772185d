// SPDX-License-Identifier: MIT
// Toolkit core logic that needs no X server: the cache switch rule, colour keys, text
// measurement without a font, shortening, label layout and placement, and the backing-store
// decisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/backing_store.h"
#include "toolkit/colors.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/label.h"

namespace {

TEST(CacheSwitch, OnlyExactOneOrOnTurnsCachingOff) {
  struct Case {
    const char* value;
    bool disables;
  };
  const Case cases[] = {{"1", true},    {"on", true},    {nullptr, false}, {"0", false},
                        {"yes", false}, {"true", false}, {"ON", false},    {"", false},
                        {"1 ", false},  {"onn", false}};
  for (const Case& c : cases)
    EXPECT_EQ(no_cache_value_disables(c.value), c.disables) << (c.value ? c.value : "(unset)");
}

TEST(PackedColour, ChannelsAreTruncatedToEightBits) {
  EXPECT_EQ(packed_rgb(Rgb{1, 2, 3}), 0x010203u);
  EXPECT_EQ(packed_rgb(Rgb{256 + 10, 20, 30}), packed_rgb(Rgb{10, 20, 30}));
  // Each channel keeps its low 8 bits: -1 becomes 0xFF and 300 becomes 300 - 256 = 44, or 0x2C.
  EXPECT_EQ(packed_rgb(Rgb{-1, 0, 300}), 0xFF002Cu);
}

TEST(TextWidth, WithoutFontEachByteIsEightPixels) {
  EXPECT_EQ(text_width(nullptr, "abc"), 24);
  EXPECT_EQ(text_width(nullptr, ""), 0);
  // The explicit length keeps the null byte inside the string; all 3 bytes count, 3 x 8 = 24.
  EXPECT_EQ(text_width(nullptr, std::string("a\0b", 3)), 24);
}

TEST(CaptionPad, FlatIsTwoRoundedScalesFromTheRadiusBase) {
  EXPECT_EQ(caption_pad(13), 2);
  rounded_look = true;
  // 13 itself would give round(11.7) = 12, so 14 shows that a small base is raised to 16 first.
  EXPECT_EQ(caption_pad(13), 14);  // round(16 x 0.9)
  EXPECT_EQ(caption_pad(30), 27);  // round(30 x 0.9)
  EXPECT_EQ(caption_pad(60), 36);  // capped at 40
  // rounded_look outlives the test, so it must be reset for tests that run later in this process.
  rounded_look = false;
}

TEST(Ellipsize, ShortensFromTheEndWithTheFallbackMetric) {
  struct Case {
    std::string text;
    int max_width;
    std::string expected;
  };
  // "abcdefgh" needs 64 px. In 63 px the dots take 24 and leave 39, room for 4 bytes (32 px). In
  // 20 px the dots do not fit at all, so 2 bare bytes (16 px) remain.
  const Case cases[] = {
      {"abc", 24, "abc"},           // fits exactly
      {"abcdefgh", 63, "abcd..."},  // one byte too wide: prefix plus dots
      {"abcd", 24, "..."},          // only the dots fit
      {"abc", 0, ""},               // no room at all
      {"abc", -5, ""},
      {"abcdef", 20, "ab"},  // narrower than "...": a bare prefix
      {"abcdef", 7, ""},     // not even one byte
      {"", 10, ""},
  };
  const Style no_font;
  for (const Case& c : cases)
    EXPECT_EQ(ellipsize(no_font, c.text, c.max_width), c.expected)
        << c.text << " in " << c.max_width;
}

Label make_label(int width, int height) {
  // Every label sits at x 10, y 20, the offsets that the placement tests add to their results. The
  // null and zero arguments mean there is no X connection behind it.
  return Label(nullptr, 0, 0, nullptr, nullptr, 10, 20, width, height);
}

TEST(LabelLayout, MnemonicMarkersAreRemoved) {
  struct Case {
    std::string text;
    bool use_underline;
    std::string shown;
  };
  // In "a&&&b" the first two markers make one literal "&" and the third marks the b and
  // disappears. A lone marker at the end has nothing to mark and is dropped too.
  const Case cases[] = {
      {"&File", true, "File"},  {"Save &&Exit", true, "Save &Exit"},
      {"End&", true, "End"},    {"a&&&b", true, "a&b"},
      {"&&", true, "&"},        {"&File", false, "&File"},
      {"plain", true, "plain"},
  };
  for (const Case& c : cases) {
    Label label = make_label(400, 20);
    set_text(label, c.text);
    label.use_underline = c.use_underline;
    EXPECT_EQ(layout_lines(label, Style{}), std::vector<std::string>{c.shown}) << c.text;
  }
}

TEST(LabelLayout, WrapsAtSingleSpacesWithoutBreakingWords) {
  struct Case {
    std::string text;
    int width;  // the available width is this minus 2 x 2 px of padding
    std::vector<std::string> lines;
  };
  // At width 50 there are 46 px, too few for "one two" (7 x 8 = 56), so each word gets a line. At
  // width 40 "verylongword" needs 96 px of 36 and still stays whole. At width 12 there are 8 px,
  // exactly one letter.
  const Case cases[] = {
      {"one two six", 50, {"one", "two", "six"}},
      {"one two six", 60, {"one two", "six"}},  // "one two" is exactly 56 px
      {"one two six", 200, {"one two six"}},
      {"a verylongword b", 40, {"a", "verylongword", "b"}},
      {"a  b", 200, {"a  b"}},       // consecutive spaces keep an empty word
      {"a b ", 12, {"a", "b", ""}},  // a trailing space yields a final empty word
      {"", 100, {""}},
  };
  for (const Case& c : cases) {
    Label label = make_label(c.width, 20);
    label.wrap = true;
    set_text(label, c.text);
    EXPECT_EQ(layout_lines(label, Style{}), c.lines) << c.text << " in " << c.width;
  }
}

TEST(LabelLayout, WithoutWrapAnOverlongLineStaysWhole) {
  Label label = make_label(20, 20);
  // 30 bytes are 240 px, far beyond the 20 px label, so the single line comes from wrap being off.
  set_text(label, "much longer than twenty pixels");
  EXPECT_EQ(layout_lines(label, Style{}).size(), 1u);
  set_text(label, "");
  // Empty text still gives one empty line, not an empty list.
  EXPECT_EQ(layout_lines(label, Style{}), std::vector<std::string>{""});
}

TEST(LabelMetrics, WithoutFontLineIsFourteenAndPadTwo) {
  EXPECT_EQ(label_line_height(Style{}), 14);
  EXPECT_EQ(label_pad(Style{}), 2);
}

TEST(LabelPlacement, BlockTopTruncatesTowardZero) {
  Label label = make_label(100, 26);
  EXPECT_EQ(label_block_top(label, 1, 15), 20 + 5);  // truncate(11 x 0.5)
  label = make_label(100, 10);
  // The block is 5 px taller than the label: -5 x 0.5 = -2.5. Rounding down would give -3, so this
  // case fixes the direction.
  EXPECT_EQ(label_block_top(label, 1, 15), 20 - 2);  // truncate(-2.5)
  label.yalign = 0.0;
  // A 45 px block in a 10 px label still starts at the label's top, as the overflow of -35 is
  // multiplied by 0.
  EXPECT_EQ(label_block_top(label, 3, 15), 20);
}

TEST(LabelPlacement, LineXFollowsXalignButNeverLeavesThePad) {
  Label label = make_label(100, 20);
  // The inner area runs from 10 + 2 = 12 to 110 - 2 = 108, 96 px wide. A 24 px line therefore
  // starts at 12 on the left and at 84 on the right.
  EXPECT_EQ(label_line_x(label, 2, 24), 12);
  label.xalign = 1.0;
  EXPECT_EQ(label_line_x(label, 2, 24) + 24, 110 - 2);
  label.xalign = 0.5;
  EXPECT_EQ(label_line_x(label, 2, 25), 12 + 35);  // truncate(71 x 0.5)
  // A 200 px line overflows by 104 px. Aligning it would move its start left of 12, so the start
  // is held at the pad for either alignment.
  EXPECT_EQ(label_line_x(label, 2, 200), 12);
  label.xalign = 1.0;
  EXPECT_EQ(label_line_x(label, 2, 200), 12);
}

TEST(LabelText, SetTextClearsTheSelection) {
  Label label = make_label(100, 20);
  // The selection refers to positions in the old text, so new text must reset both ends to -1.
  label.sel_start = 1;
  label.sel_end = 3;
  set_text(label, "new");
  EXPECT_EQ(label.text, "new");
  EXPECT_EQ(label.sel_start, -1);
  EXPECT_EQ(label.sel_end, -1);
}

TEST(DirtyRectangle, IsClippedToThePixmap) {
  struct Case {
    int x, y, width, height;
    int cx, cy, cwidth, cheight;
    bool empty;
  };
  // The pixmap is 100 x 50. A rectangle from -5 with width 20 ends at 15, so 15 px remain; one
  // from 90 with width 30 is cut at 100, leaving 10.
  const Case cases[] = {
      {10, 10, 20, 20, 10, 10, 20, 20, false},  // inside
      {-5, -5, 20, 20, 0, 0, 15, 15, false},    // over the top-left corner
      {90, 40, 30, 30, 90, 40, 10, 10, false},  // over the bottom-right corner
      {-10, -10, 300, 300, 0, 0, 100, 50, false},
      {150, 10, 20, 20, 0, 0, 0, 0, true},  // wholly right of it
      {10, -40, 20, 20, 0, 0, 0, 0, true},  // wholly above it
  };
  for (const Case& c : cases) {
    Rect r = clip_to_pixmap(c.x, c.y, c.width, c.height, 100, 50);
    EXPECT_EQ(r.empty(), c.empty) << c.x << "," << c.y;
    // For an empty result only empty() is promised; its edges are left unchecked.
    if (!c.empty) {
      EXPECT_EQ(r.left, c.cx);
      EXPECT_EQ(r.top, c.cy);
      EXPECT_EQ(r.width(), c.cwidth);
      EXPECT_EQ(r.height(), c.cheight);
    }
  }
}

BackingStore snapshot_of(Window window, int width, int height) {
  BackingStore store;
  // Any non-zero id will do. The store describes a snapshot fit for use, and each test then
  // changes what it wants refused.
  store.pixmap = 77;
  store.width = width;
  store.height = height;
  store.window = window;
  store.valid = true;
  store.expose_seen = true;
  return store;
}

TEST(ExposeDecision, SnapshotIsUsableOnlyWhenValidForThatWindow) {
  // Each refusal below differs from the usable case in one point: the mode, the window, the valid
  // flag or the pixmap.
  const BackingStore good = snapshot_of(5, 100, 50);
  EXPECT_TRUE(backing_usable(good, RenderMode::retained, 5));
  EXPECT_TRUE(backing_usable(good, RenderMode::dirty, 5));
  EXPECT_FALSE(backing_usable(good, RenderMode::immediate, 5));
  EXPECT_FALSE(backing_usable(good, RenderMode::retained, 6));
  BackingStore invalid = good;
  invalid.valid = false;
  EXPECT_FALSE(backing_usable(invalid, RenderMode::retained, 5));
  BackingStore none = good;
  none.pixmap = 0;
  EXPECT_FALSE(backing_usable(none, RenderMode::retained, 5));
  EXPECT_FALSE(backing_usable(BackingStore{}, RenderMode::retained, 0));
}

TEST(ExposeDecision, SizeChangeInvalidatesAndAsksForARedraw) {
  // Only the width differs, 100 against 120, and the exposed rectangle lies inside both sizes, so
  // the size change alone causes the refusal.
  ExposePlan plan =
      plan_expose(snapshot_of(5, 100, 50), RenderMode::retained, 120, 50, 0, 0, 10, 10);
  EXPECT_FALSE(plan.handled);
  EXPECT_TRUE(plan.invalidate);
}

TEST(ExposeDecision, DirtyCopiesTheClippedRectangleRetainedTheWhole) {
  const BackingStore store = snapshot_of(5, 100, 50);
  // 90 + 30 is cut at 100 and 40 + 30 at 50, which leaves a 10 x 10 corner to copy.
  ExposePlan dirty = plan_expose(store, RenderMode::dirty, 100, 50, 90, 40, 30, 30);
  EXPECT_TRUE(dirty.handled);
  EXPECT_EQ(dirty.copy.left, 90);
  EXPECT_EQ(dirty.copy.width(), 10);
  EXPECT_EQ(dirty.copy.height(), 10);

  // Wholly outside the snapshot counts as handled with nothing to copy, so no redraw is asked for.
  ExposePlan outside = plan_expose(store, RenderMode::dirty, 100, 50, 200, 0, 10, 10);
  EXPECT_TRUE(outside.handled);
  EXPECT_TRUE(outside.copy.empty());

  // A zero width does not count as empty: the whole snapshot is copied instead.
  ExposePlan zero = plan_expose(store, RenderMode::dirty, 100, 50, 10, 10, 0, 10);
  EXPECT_TRUE(zero.handled);
  EXPECT_EQ(zero.copy.width(), 100);
  EXPECT_EQ(zero.copy.height(), 50);

  // Retained mode ignores the exposed rectangle, even a small one well inside the window.
  ExposePlan retained = plan_expose(store, RenderMode::retained, 100, 50, 10, 10, 5, 5);
  EXPECT_TRUE(retained.handled);
  EXPECT_EQ(retained.copy.left, 0);
  EXPECT_EQ(retained.copy.width(), 100);
  EXPECT_EQ(retained.copy.height(), 50);
}

FrameBuffer frame_of(Pixmap pixmap, int width, int height) {
  FrameBuffer frame;
  frame.pixmap = pixmap;
  frame.width = width;
  frame.height = height;
  return frame;
}

TEST(BackingDecision, ImmediateModeNeverTakesASnapshot) {
  BackingStore store;
  // With the expose already seen, the mode is the reason left for taking no snapshot.
  store.expose_seen = true;
  BackingStore after = backing_after_redraw(store, RenderMode::immediate, 5, frame_of(9, 10, 10));
  EXPECT_EQ(after.pixmap, 0u);
  EXPECT_FALSE(after.valid);
}

TEST(BackingDecision, NoSnapshotBeforeTheFirstExpose) {
  for (RenderMode mode : {RenderMode::dirty, RenderMode::retained}) {
    // A default store has seen no expose, so even the two modes that keep snapshots ignore the
    // frame.
    BackingStore after = backing_after_redraw(BackingStore{}, mode, 5, frame_of(9, 10, 10));
    EXPECT_EQ(after.pixmap, 0u);
    EXPECT_FALSE(after.valid);
  }
}

TEST(BackingDecision, TheFinishedFrameBecomesTheSnapshot) {
  BackingStore store;
  store.expose_seen = true;
  store = backing_after_redraw(store, RenderMode::retained, 5, frame_of(9, 100, 50));
  EXPECT_EQ(store.pixmap, 9u);
  EXPECT_EQ(store.window, 5u);
  EXPECT_EQ(store.width, 100);
  EXPECT_EQ(store.height, 50);
  EXPECT_TRUE(store.valid);
  // The flag has to survive the update, as the redraws below depend on it to be kept as snapshots.
  EXPECT_TRUE(store.expose_seen);

  // A resized window brings a new frame, which replaces the snapshot.
  store.valid = false;
  store = backing_after_redraw(store, RenderMode::dirty, 5, frame_of(11, 120, 60));
  EXPECT_EQ(store.pixmap, 11u);
  EXPECT_EQ(store.width, 120);
  EXPECT_TRUE(store.valid);

  // The store is still valid and the size unchanged; the new window id must nevertheless be taken
  // over together with its frame.
  store = backing_after_redraw(store, RenderMode::dirty, 6, frame_of(12, 120, 60));
  EXPECT_EQ(store.window, 6u);
  EXPECT_EQ(store.pixmap, 12u);

  // An empty frame must not leave the previous snapshot marked valid, or an outdated picture could
  // be copied on the next expose.
  store = backing_after_redraw(store, RenderMode::dirty, 6, FrameBuffer{});
  EXPECT_FALSE(store.valid);
}

}  // namespace
