// SPDX-License-Identifier: MIT
// Entry behaviour without a display: editing keys and input rules as key sequences, measurement,
// alignment and scrolling. Without a registered style every character is 8 px wide.
#include "toolkit/widgets/entry.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/display_context.h"
#include "toolkit/settings.h"

namespace {

// Drives one Entry through handle_key, set_text and the measuring functions, then checks the
// fields they leave behind. EntryTest supplies a focused entry and counts its on_changed calls;
// the table-driven fixtures derive from it, so each row starts from a fresh entry. Edit rows write
// text, caret and anchor straight into the entry, apply an optional input rule and then feed it a
// sequence of Key values, each pairing a keysym with the text that key yields. Later tests check
// prefix widths, the padding, the text origin and how scroll_x follows the caret.
struct Key {
  KeySym keysym;
  const char* typed;
};

// Only the first character becomes the keysym, which works because printable ASCII characters and
// their X keysyms share the same numbers. The whole string still goes along as typed text, so
// typed("2345") is one key press that delivers four characters. The pointer is stored as it is, so
// the text must outlive the Key; string literals do.
Key typed(const char* text) { return Key{static_cast<KeySym>(text[0]), text}; }
const Key kLeft{XK_Left, ""};
const Key kRight{XK_Right, ""};
const Key kHome{XK_Home, ""};
const Key kEnd{XK_End, ""};
const Key kBackSpace{XK_BackSpace, "\b"};
const Key kDelete{XK_Delete, "\x7f"};
const Key kTab{XK_Tab, "\t"};
const Key kShift{XK_Shift_L, ""};

class EntryTest : public ::testing::Test {
 protected:
  // rounded_look is a global that changes the padding, so it is set to flat here and again in
  // TearDown, whatever a test does in between. Focus is needed because handle_key refuses every
  // key without it.
  void SetUp() override {
    rounded_look = false;
    entry.has_focus = true;
    // Attached after construction, so the count covers only what the test itself triggers.
    entry.on_changed = [this] { ++changes; };
  }
  void TearDown() override { rounded_look = false; }

  // Must stay declared before entry: members are built in declaration order and entry is given
  // this object's address.
  DisplayContext context;
  Entry entry{nullptr, 0, 0, nullptr, &context, 10, 20, 100, 34};
  int changes = 0;
};

// Other tests rely on these defaults: they compare with "Sample text" and caret 11, its length, to
// show that a refused key left the entry untouched.
TEST_F(EntryTest, NewEntryHoldsSampleTextWithCaretAtTheEnd) {
  EXPECT_EQ(entry.text, "Sample text");
  EXPECT_EQ(entry.caret, 11);
  EXPECT_EQ(entry.anchor, 11);
  EXPECT_EQ(entry.placeholder, "Type here...");
  EXPECT_EQ(entry.class_name, "GtkEntry");
}

// One row: the starting state, the keys and the wanted result. The selection runs between anchor
// and caret in either order, and equal values mean no selection. last_consumed is the return value
// for the final key only, while want_changes adds up on_changed calls over the whole sequence.
struct EditCase {
  const char* name;
  const char* text;
  int caret;
  int anchor;
  std::function<void(Entry&)> rules;
  std::vector<Key> keys;
  bool last_consumed;
  const char* want_text;
  int want_caret;
  int want_anchor;
  int want_changes;
};

class EntryEditTest : public EntryTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EntryEditTest, KeySequenceGivesTextCaretAndAnchor) {
  const EditCase& c = GetParam();
  // Assigned directly and not through set_text, which would move the caret to the end and apply
  // the input rules. This also lets a row start with a caret outside the text.
  entry.text = c.text;
  entry.caret = c.caret;
  entry.anchor = c.anchor;
  // Rows without a rule pass nullptr, which makes an empty std::function; calling that would
  // throw, hence the test.
  if (c.rules) c.rules(entry);
  bool consumed = false;
  for (const Key& k : c.keys) consumed = handle_key(entry, k.keysym, k.typed);
  EXPECT_EQ(consumed, c.last_consumed);
  EXPECT_EQ(entry.text, c.want_text);
  EXPECT_EQ(entry.caret, c.want_caret);
  EXPECT_EQ(entry.anchor, c.want_anchor);
  EXPECT_EQ(changes, c.want_changes);
}

void max_two(Entry& e) { e.max_length = 2; }
void max_three(Entry& e) { e.max_length = 3; }
void digits(Entry& e) { e.digits_only = true; }
// case_mode 1 turns typed letters into capitals and 2 into small letters, as the UpperCaseMode and
// LowerCaseMode rows show.
void upper(Entry& e) { e.case_mode = 1; }
void lower(Entry& e) { e.case_mode = 2; }
void read_only(Entry& e) { e.editable = false; }

// In the first row caret 1 and anchor 5 select "ampl"; typing x gives "S" + "x" + "e text" with
// both positions at 2. Typing into an editable entry reports one change per key press even if the
// rules let nothing in, so "20" with a limit of 2 still counts 1, whereas BackSpace at the start
// counts 0. In the last row position 9 is first limited to 2, the length of "ab", and then
// BackSpace removes the b.
INSTANTIATE_TEST_SUITE_P(
    Keys, EntryEditTest,
    ::testing::Values(
        EditCase{"TypingReplacesSelection",
                 "Sample text",
                 1,
                 5,
                 nullptr,
                 {typed("x")},
                 true,
                 "Sxe text",
                 2,
                 2,
                 1},
        EditCase{"TypingInsertsAtCaret", "ac", 1, 1, nullptr, {typed("b")}, true, "abc", 2, 2, 1},
        EditCase{"BackSpaceAtStartChangesNothing",
                 "abc",
                 0,
                 0,
                 nullptr,
                 {kBackSpace},
                 true,
                 "abc",
                 0,
                 0,
                 0},
        EditCase{
            "DeleteAtEndChangesNothing", "abc", 3, 3, nullptr, {kDelete}, true, "abc", 3, 3, 0},
        EditCase{"BackSpaceRemovesCharacterBeforeCaret",
                 "abc",
                 2,
                 2,
                 nullptr,
                 {kBackSpace},
                 true,
                 "ac",
                 1,
                 1,
                 1},
        EditCase{
            "DeleteRemovesCharacterAtCaret", "abc", 1, 1, nullptr, {kDelete}, true, "ac", 1, 1, 1},
        EditCase{"BackSpaceRemovesSelection",
                 "abcdef",
                 4,
                 1,
                 nullptr,
                 {kBackSpace},
                 true,
                 "aef",
                 1,
                 1,
                 1},
        EditCase{
            "DeleteRemovesSelection", "abcdef", 1, 4, nullptr, {kDelete}, true, "aef", 1, 1, 1},
        EditCase{"MaxLengthRefusesTypingButReportsChange",
                 "20",
                 2,
                 2,
                 max_two,
                 {typed("5")},
                 true,
                 "20",
                 2,
                 2,
                 1},
        EditCase{"MaxLengthDropsTheRestOfTyped",
                 "1",
                 1,
                 1,
                 max_three,
                 {typed("2345")},
                 true,
                 "123",
                 3,
                 3,
                 1},
        EditCase{"DigitsOnlySkipsLetters", "12", 2, 2, digits, {typed("a")}, true, "12", 2, 2, 1},
        EditCase{"DigitsOnlyKeepsDigits", "12", 1, 1, digits, {typed("3")}, true, "132", 2, 2, 1},
        EditCase{"UpperCaseMode",
                 "",
                 0,
                 0,
                 upper,
                 {typed("a"), typed("b"), typed("c")},
                 true,
                 "ABC",
                 3,
                 3,
                 3},
        EditCase{"LowerCaseMode", "", 0, 0, lower, {typed("AbC")}, true, "abc", 3, 3, 1},
        EditCase{"NonPrintableBytesInsideTypedAreSkipped",
                 "",
                 0,
                 0,
                 nullptr,
                 {typed("a\x01z")},
                 true,
                 "az",
                 2,
                 2,
                 1},
        EditCase{"TabIsNotConsumed", "abc", 1, 1, nullptr, {kTab}, false, "abc", 1, 1, 0},
        EditCase{"ModifierWithoutTextIsNotConsumed",
                 "abc",
                 1,
                 1,
                 nullptr,
                 {kShift},
                 false,
                 "abc",
                 1,
                 1,
                 0},
        EditCase{"LeftCollapsesSelectionToItsStart",
                 "abcdef",
                 5,
                 1,
                 nullptr,
                 {kLeft},
                 true,
                 "abcdef",
                 1,
                 1,
                 0},
        EditCase{"LeftCollapsesReversedSelection",
                 "abcdef",
                 1,
                 5,
                 nullptr,
                 {kLeft},
                 true,
                 "abcdef",
                 1,
                 1,
                 0},
        EditCase{"RightCollapsesSelectionToItsEnd",
                 "abcdef",
                 1,
                 5,
                 nullptr,
                 {kRight},
                 true,
                 "abcdef",
                 5,
                 5,
                 0},
        EditCase{"LeftStopsAtStart", "ab", 1, 1, nullptr, {kLeft, kLeft}, true, "ab", 0, 0, 0},
        EditCase{"RightStopsAtEnd", "ab", 1, 1, nullptr, {kRight, kRight}, true, "ab", 2, 2, 0},
        EditCase{"HomeGoesToStart", "abcdef", 3, 3, nullptr, {kHome}, true, "abcdef", 0, 0, 0},
        EditCase{"EndClearsSelection", "abcdef", 1, 3, nullptr, {kEnd}, true, "abcdef", 6, 6, 0},
        EditCase{
            "ReadOnlyRefusesEditing", "abc", 3, 3, read_only, {kBackSpace}, false, "abc", 3, 3, 0},
        EditCase{
            "ReadOnlyRefusesTyping", "abc", 3, 3, read_only, {typed("d")}, false, "abc", 3, 3, 0},
        EditCase{"ReadOnlyStillNavigates", "abc", 3, 3, read_only, {kLeft}, true, "abc", 2, 2, 0},
        EditCase{"PositionsPastTheEndAreClampedBeforeEditing",
                 "ab",
                 9,
                 9,
                 nullptr,
                 {kBackSpace},
                 true,
                 "a",
                 1,
                 1,
                 1}),
    [](const ::testing::TestParamInfo<EditCase>& param_info) {
      // The name becomes part of the test's name, so GoogleTest requires it to be unique in the
      // suite and made of letters, digits and underscores.
      return std::string(param_info.param.name);
    });

// The typed text, not the keysym, decides what is inserted: XK_a with no text adds no "a". A null
// pointer has to be accepted like an empty string.
TEST_F(EntryTest, EmptyOrMissingTypedTextIsNotConsumed) {
  EXPECT_FALSE(handle_key(entry, XK_a, ""));
  EXPECT_FALSE(handle_key(entry, XK_a, nullptr));
  EXPECT_EQ(entry.text, "Sample text");
  EXPECT_EQ(changes, 0);
}

// Activation does not depend on editable, unlike typing and BackSpace. The "\r" that comes with
// the key must neither reach the text nor count as a change.
TEST_F(EntryTest, ReturnAndKeypadEnterActivateEvenWhenReadOnly) {
  int activations = 0;
  entry.on_activate = [&] { ++activations; };
  entry.editable = false;
  EXPECT_TRUE(handle_key(entry, XK_Return, "\r"));
  EXPECT_TRUE(handle_key(entry, XK_KP_Enter, "\r"));
  EXPECT_EQ(activations, 2);
  EXPECT_EQ(entry.text, "Sample text");
  EXPECT_EQ(changes, 0);
}

// on_activate is empty here, so handle_key has to check it before calling, and it still claims the
// key.
TEST_F(EntryTest, ReturnWithoutCallbackIsConsumed) {
  EXPECT_TRUE(handle_key(entry, XK_Return, "\r"));
}

TEST_F(EntryTest, DisabledOrUnfocusedEntryIgnoresKeys) {
  entry.enabled = false;
  EXPECT_FALSE(handle_key(entry, XK_BackSpace, "\b"));
  EXPECT_FALSE(handle_key(entry, XK_Return, "\r"));
  // Enabled again before focus is taken away, so that the refusals below can come only from the
  // missing focus.
  entry.enabled = true;
  entry.has_focus = false;
  EXPECT_FALSE(handle_key(entry, XK_x, "x"));
  EXPECT_FALSE(handle_key(entry, XK_Left, ""));
  EXPECT_EQ(entry.text, "Sample text");
  EXPECT_EQ(entry.caret, 11);
  EXPECT_EQ(changes, 0);
}

TEST_F(EntryTest, EveryHandledKeyShowsTheCaretAgain) {
  // Starts from the hidden state; otherwise the check after Home would pass without handle_key
  // doing anything.
  entry.caret_shown = false;
  ASSERT_TRUE(handle_key(entry, XK_Home, ""));
  EXPECT_TRUE(entry.caret_shown);
}

struct SetTextCase {
  const char* name;
  std::function<void(Entry&)> rules;
  const char* input;
  const char* want;
};

class EntrySetTextTest : public EntryTest, public ::testing::WithParamInterface<SetTextCase> {};

// The entry still holds "Sample text" at the start, so a match also proves that set_text replaces
// the old content instead of adding to it. Caret and anchor both land on the length in bytes,
// which leaves nothing selected.
TEST_P(EntrySetTextTest, AppliesTheInputRulesAndPutsTheCaretAtTheEnd) {
  const SetTextCase& c = GetParam();
  if (c.rules) c.rules(entry);
  set_text(entry, c.input);
  std::string want = c.want;
  EXPECT_EQ(entry.text, want);
  EXPECT_EQ(entry.caret, static_cast<int>(want.size()));
  EXPECT_EQ(entry.anchor, entry.caret);
  EXPECT_EQ(changes, 0) << "set_text does not report a change";
}

// The rules filter before the limit on length is of interest: "a1b2" with digits only leaves "12",
// and "12345" with a limit of 2 leaves "12". Unlike typing, which skips unprintable bytes,
// set_text keeps the tab in "a\tb".
INSTANTIATE_TEST_SUITE_P(Rules, EntrySetTextTest,
                         ::testing::Values(SetTextCase{"Plain", nullptr, "20", "20"},
                                           SetTextCase{"MaxLength", max_two, "12345", "12"},
                                           SetTextCase{"DigitsOnly", digits, "a1b2", "12"},
                                           SetTextCase{"Upper", upper, "abc", "ABC"},
                                           SetTextCase{"Lower", lower, "AbC1", "abc1"},
                                           SetTextCase{"ControlCharactersKept", nullptr, "a\tb",
                                                       "a\tb"},
                                           SetTextCase{"Empty", nullptr, "", ""}),
                         [](const ::testing::TestParamInfo<SetTextCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// The count is limited at both ends: -1 is treated as 0, and 10 as 3, the length of "abc", which
// gives 3 * 8 = 24.
TEST_F(EntryTest, PrefixWidthCountsEightPixelsPerCharacterWithoutAFont) {
  entry.text = "abc";
  EXPECT_EQ(prefix_width(entry, -1), 0);
  EXPECT_EQ(prefix_width(entry, 0), 0);
  EXPECT_EQ(prefix_width(entry, 2), 16);
  EXPECT_EQ(prefix_width(entry, 10), 24) << "limited to the text length";
}

TEST_F(EntryTest, PadIsEightFlatAndScaledInTheRoundedLook) {
  EXPECT_EQ(entry_pad(), 8);
  // Cleared first so that the expected 14 does not depend on the environment the tests are started
  // from.
  unsetenv("MARIGOLD_ROUNDED");
  rounded_look = true;
  EXPECT_EQ(entry_pad(), 14);
}

struct OriginCase {
  const char* name;
  int alignment;
  const char* text;
  int want;
};

class EntryOriginTest : public EntryTest, public ::testing::WithParamInterface<OriginCase> {};

// x1 10, width 100, pad 8: 84 px inside; "abc" is 24 px wide and leaves 60 free.
TEST_P(EntryOriginTest, TextOriginFollowsAlignment) {
  entry.alignment = GetParam().alignment;
  entry.text = GetParam().text;
  EXPECT_EQ(text_origin_x(entry), GetParam().want);
}

// The inside starts at 10 + 8 = 18. With 60 px free, "abc" is centred at 18 + 30 = 48 and
// right-aligned at 18 + 60 = 78; "abcd" leaves 52 and is centred at 18 + 26 = 44. Sixteen
// characters need 128 px, more than the 84 available, so alignment is ignored and the start stays
// visible. Empty text also starts at 18, even when right-aligned.
INSTANTIATE_TEST_SUITE_P(
    Alignments, EntryOriginTest,
    ::testing::Values(OriginCase{"Left", 0, "abc", 18}, OriginCase{"NegativeIsLeft", -3, "abc", 18},
                      OriginCase{"Centre", 1, "abc", 48},
                      OriginCase{"CentreRoundsDown", 1, "abcd", 44},
                      OriginCase{"Right", 2, "abc", 78},
                      OriginCase{"AnyLargerIsRight", 7, "abc", 78},
                      OriginCase{"EmptyTextStartsLeft", 2, "", 18},
                      OriginCase{"TooWideStartsLeft", 2, "abcdefghijklmnop", 18}),
    [](const ::testing::TestParamInfo<OriginCase>& param_info) {
      return std::string(param_info.param.name);
    });

const char* const kAlphabet = "abcdefghijklmnopqrstuvwxyz";  // 208 px

TEST_F(EntryTest, EndScrollsTheCaretIntoViewAndHomeScrollsBack) {
  entry.text = kAlphabet;
  entry.caret = entry.anchor = 0;
  ASSERT_TRUE(handle_key(entry, XK_End, ""));
  // The caret after 26 characters is at 208 px and the visible part is 84 px wide, so the smallest
  // scroll that shows it is 208 - 84 = 124.
  EXPECT_EQ(entry.scroll_x, prefix_width(entry, 26) - (100 - 2 * 8));
  EXPECT_EQ(entry.scroll_x, 124);
  ASSERT_TRUE(handle_key(entry, XK_Home, ""));
  EXPECT_EQ(entry.scroll_x, 0);
}

// A pad of 14 on each side leaves 72 px, so the same caret needs a scroll of 136 instead of 124.
// This fails if scrolling uses a fixed pad while drawing positions use entry_pad.
TEST_F(EntryTest, ScrollingUsesTheRoundedPad) {
  unsetenv("MARIGOLD_ROUNDED");
  rounded_look = true;
  entry.text = kAlphabet;
  ASSERT_TRUE(handle_key(entry, XK_End, ""));
  EXPECT_EQ(entry.scroll_x, 208 - (100 - 2 * 14));
}

// The view moves only when the caret leaves it, and then just far enough. Ten steps from 26 reach
// 16, at 128 px, still right of the edge at 124; the eleventh reaches 15, at 120 px, and the edge
// follows to 120.
TEST_F(EntryTest, MovingLeftPastTheScrolledEdgeScrollsBack) {
  set_text(entry, kAlphabet);
  ASSERT_EQ(entry.scroll_x, 124);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(handle_key(entry, XK_Left, ""));
  EXPECT_EQ(entry.scroll_x, 124) << "caret at 16 (128 px) is still in view";
  ASSERT_TRUE(handle_key(entry, XK_Left, ""));
  EXPECT_EQ(entry.caret, 15);
  EXPECT_EQ(entry.scroll_x, 120);
}

TEST_F(EntryTest, ShortTextNeverScrolls) {
  // A leftover scroll from longer text: set_text must bring it back to 0, or the 16 px of "12"
  // would be shifted out of view.
  entry.scroll_x = 40;
  set_text(entry, "12");
  EXPECT_EQ(entry.scroll_x, 0);
}

}  // namespace
