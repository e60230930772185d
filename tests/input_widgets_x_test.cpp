// SPDX-License-Identifier: MIT
// Drawing of button, check button and entry, read back from a real X server.
// gtest comes before Xlib, whose None and Bool macros would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/x_client.h"
#include "toolkit/display_context.h"
#include "toolkit/settings.h"
#include "toolkit/shapes.h"
#include "toolkit/style.h"
#include "toolkit/widgets/button.h"
#include "toolkit/widgets/check_button.h"
#include "toolkit/widgets/entry.h"

namespace {

// Expected colours are packed as 0xRRGGBB, the form that pixel() results are compared in. The
// first four after the background repeat the triples that SetUp hands to register_style, so change
// both places together: 225 is 0xE1, which makes the face 0xE1E1E1.
constexpr std::uint32_t kBackground = 0x000000;
constexpr std::uint32_t kFace = 0xE1E1E1;     // 225, 225, 225
constexpr std::uint32_t kPressed = 0x787878;  // 120, 120, 120
constexpr std::uint32_t kOutline = 0x3C3C3C;  // 60, 60, 60
constexpr std::uint32_t kText = 0x141414;     // 20, 20, 20
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kSelection = 0xB4CDF5;  // 180, 205, 245
constexpr std::uint32_t kDisabledFill = 0xEBEBEB;
constexpr std::uint32_t kDisabledText = 0x8C8C8C;

// gtest builds a new fixture object for each test, so every test has its own client, window and
// context. SetUp has to end with a visible window and one style before a body may draw.
class InputWidgetsXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is a process-wide flag. The coordinates in most tests hold for the flat look, so it is
    // cleared before and after each test.
    rounded_look = false;
    display = client.display();
    int screen = DefaultScreen(display);
    XSetWindowAttributes attributes;
    // Keeps a window manager from moving, resizing or decorating the window, so it stays 400 x
    // 700.
    attributes.override_redirect = True;
    // Pixels that no widget touches stay black, which is what the kBackground checks around the
    // check box compare with.
    attributes.background_pixel = BlackPixel(display, screen);
    window =
        XCreateWindow(display, RootWindow(display, screen), 0, 0, 400, 700, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    // The Expose event is reported only to a client that has already selected it, so this comes
    // before the mapping.
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
    // Drawing into a window that is not yet viewable can be lost. A fatal failure here also keeps
    // gtest from running the test body.
    ASSERT_TRUE(wait_for_expose());
    context.display = display;
    context.window = window;
    context.screen = screen;
    context.gc = DefaultGC(display, screen);
    register_style(context, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20},
                   6, 1, "-misc-fixed-medium-r-normal--13-*");
    ASSERT_EQ(context.styles.size(), 1u) << "no core font on the test server";
  }
  void TearDown() override {
    rounded_look = false;
    // TearDown runs even when SetUp stopped early, and the window is still 0 if it was never
    // created.
    if (window) XDestroyWindow(display, window);
  }

  // Polls without blocking, up to 500 times with 10 ms between, so a server that never exposes the
  // window costs about five seconds instead of a hang. A check that finds no event also flushes
  // the queued map request.
  bool wait_for_expose() {
    XEvent event;
    for (int i = 0; i < 500; ++i) {
      if (XCheckWindowEvent(display, window, ExposureMask, &event)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::uint32_t pixel(int x, int y) {
    // Waits until the server has carried out the drawing requests before the pixel is read. False
    // leaves queued events in place.
    XSync(display, False);
    return client.pixel(window, x, y);
  }

  template <class Widget>
  Widget make(int x, int y, int width, int height) {
    return Widget(display, context.screen, window, context.gc, &context, x, y, width, height);
  }

  // Declared first and therefore destroyed last, after the context that holds a copy of its
  // display pointer.
  XClient client;
  Display* display = nullptr;
  Window window = 0;
  DisplayContext context;
};

TEST_F(InputWidgetsXTest, PressedButtonFaceUsesThePressedColour) {
  Button button = make<Button>(20, 20, 120, 34);
  draw(button);
  // Row 37 is half way down the button (20 + 34 / 2) and column 30 is ten pixels in. The check
  // needs a spot that the label does not cover.
  EXPECT_EQ(pixel(30, 37), kFace);
  button.pressed = true;
  draw(button);
  EXPECT_EQ(pixel(30, 37), kPressed);
}

TEST_F(InputWidgetsXTest, FocusedButtonShowsARectangleInsetByThreePixels) {
  Button button = make<Button>(20, 20, 120, 34);
  draw(button);
  // Taken before focus is set, so the outline colour found here later can only come from the focus
  // rectangle.
  EXPECT_EQ(pixel(40, 23), kFace);
  button.has_focus = true;
  draw(button);
  // The rows on both sides of 23 keep the face colour, which pins the line to a thickness of one
  // pixel.
  EXPECT_EQ(pixel(40, 22), kFace);
  EXPECT_EQ(pixel(40, 23), kOutline) << "top edge at y1 + 3";
  EXPECT_EQ(pixel(40, 24), kFace);
  EXPECT_EQ(pixel(23, 37), kOutline) << "left edge at x1 + 3";
  // 20 + 3 + (120 - 6) = 137, and for the bottom edge 20 + 3 + (34 - 6) = 51.
  EXPECT_EQ(pixel(137, 37), kOutline) << "right edge at x1 + 3 + (w - 6)";
  EXPECT_EQ(pixel(40, 51), kOutline) << "bottom edge at y1 + 3 + (h - 6)";
  EXPECT_EQ(pixel(40, 50), kFace);
}

TEST_F(InputWidgetsXTest, CheckBoxSitsCentredWithItsOutlineInTheFlatLook) {
  CheckButton check = make<CheckButton>(20, 545, 100, 34);
  // A new check button starts out checked, as the check mark test below relies on, so the mark has
  // to be switched off to see an empty box.
  check.checked = false;
  draw(check);
  // Box 22..37 x 554..569: a 15 x 15 fill with the outline on its right and bottom edges.
  EXPECT_EQ(pixel(22, 554), kOutline);
  EXPECT_EQ(pixel(37, 569), kOutline);
  EXPECT_EQ(pixel(22, 553), kBackground);
  EXPECT_EQ(pixel(22, 570), kBackground);
  EXPECT_EQ(pixel(21, 561), kBackground);
  EXPECT_EQ(pixel(23, 555), kWhite);
  EXPECT_EQ(pixel(36, 568), kWhite);
}

TEST_F(InputWidgetsXTest, IndeterminateBarLiesOnTheBoxCentreLine) {
  CheckButton check = make<CheckButton>(20, 545, 100, 34);
  check.indeterminate = true;
  draw(check);
  // Column 29 and row 561 are the middle of the box, (22 + 37) / 2 and (554 + 569) / 2 rounded
  // down. White three rows above and below limits the bar to five rows.
  EXPECT_EQ(pixel(29, 561), kText);
  EXPECT_EQ(pixel(29, 558), kWhite);
  EXPECT_EQ(pixel(29, 564), kWhite);
}

TEST_F(InputWidgetsXTest, CheckMarkStaysInsideTheBoxAroundTheCentreLine) {
  CheckButton check = make<CheckButton>(20, 545, 100, 34);
  draw(check);
  // Both start values lie outside the scanned rows, so the first mark pixel replaces them, and a
  // bottom still at -1 means that nothing was found.
  int top = 1000;
  int bottom = -1;
  // Scans only the inside of the box, leaving out the outline at 22, 37, 554 and 569.
  for (int y = 555; y < 569; ++y)
    for (int x = 23; x < 37; ++x)
      if (pixel(x, y) == kText) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(bottom, 0) << "no mark drawn";
  EXPECT_GE(top, 561 - 6);
  EXPECT_LE(bottom, 561 + 6);
  EXPECT_EQ(pixel(24, 561), kText) << "the mark starts on the centre line";
}

TEST_F(InputWidgetsXTest, RoundedCheckBoxDrawsNoExtraSquareOutline) {
  // The variable can veto the rounded look, so a value inherited from the shell would change what
  // is drawn.
  unsetenv("MARIGOLD_ROUNDED");
  rounded_look = true;
  CheckButton check = make<CheckButton>(20, 545, 100, 34);
  check.checked = false;
  draw(check);
  rounded_look = false;
  EXPECT_EQ(pixel(22, 554), kBackground) << "the corner is cut off and not outlined";
  EXPECT_EQ(pixel(37, 569), kBackground);
  // Only a difference from the background is asked for, as the exact fill of the rounded box is
  // not what this test is about.
  EXPECT_NE(pixel(29, 561), kBackground);
}

class EntryXTest : public InputWidgetsXTest {
 protected:
  // x1 20, pad 8: character 0 starts at 28.
  Entry focused_entry(int caret, int anchor) {
    Entry entry = make<Entry>(20, 200, 200, 34);
    entry.has_focus = true;
    // Equal caret and anchor mean no selection. Caret 1 with anchor 5 selects the characters 1 to
    // 4.
    entry.caret = caret;
    entry.anchor = anchor;
    return entry;
  }
};

TEST_F(EntryXTest, SelectionRectangleCoversTheSelectedCharacters) {
  Entry entry = focused_entry(1, 5);
  draw(entry);
  // Positions are computed from prefix_width and not written as numbers, because the glyph width
  // depends on the font the server supplies.
  int left = 28 + prefix_width(entry, 1);
  int right = 28 + prefix_width(entry, 5);  // first column after the selection
  int middle = 28 + prefix_width(entry, 3);
  // Row y1 + 4 lies above the caret and the glyphs.
  EXPECT_EQ(pixel(left - 1, 204), kWhite);
  EXPECT_EQ(pixel(left, 204), kSelection);
  EXPECT_EQ(pixel(right - 1, 204), kSelection);
  EXPECT_EQ(pixel(right, 204), kWhite);
  EXPECT_EQ(pixel(middle, 203), kWhite);
  // The rectangle starts at 204 and is 34 - 8 = 26 rows high, so 229 is its last row and 230 is
  // white again.
  EXPECT_EQ(pixel(middle, 229), kSelection) << "height (y2 - y1) - 8";
  EXPECT_EQ(pixel(middle, 230), kWhite);
}

TEST_F(EntryXTest, CaretIsAVerticalLineAtTheCaretPosition) {
  Entry entry = focused_entry(3, 3);
  draw(entry);
  int x = 28 + prefix_width(entry, 3);
  EXPECT_EQ(pixel(x, 206), kText);
  EXPECT_EQ(pixel(x, 227), kText);
  EXPECT_EQ(pixel(x, 204), kWhite) << "the caret starts at y1 + 5";
  EXPECT_EQ(pixel(x, 231), kWhite) << "and ends at y2 - 5";
  // The next column is still white, so the caret is one pixel wide.
  EXPECT_EQ(pixel(x + 1, 206), kWhite);
}

TEST_F(EntryXTest, ScrolledCaretStaysInsideTheBox) {
  Entry entry = focused_entry(0, 0);
  set_text(entry, "abcdefghijklmnopqrstuvwxyz0123456789");
  // Without scrolling the position check below would not test anything about scroll_x, so the text
  // must be wider than the box.
  ASSERT_GT(entry.scroll_x, 0);
  draw(entry);
  int x = 28 + prefix_width(entry, entry.caret) - entry.scroll_x;
  // The caret is expected exactly at the right padding edge, 212, once the scroll offset is taken
  // off.
  EXPECT_EQ(x, 20 + 200 - 8);
  EXPECT_EQ(pixel(x, 206), kText);
}

// Prefixes measured one glyph at a time, as a draw sweeps them, give what the font gives for
// the whole prefix, however the text changed before the sweep.
TEST_F(EntryXTest, PrefixWidthsMatchTheFontThroughEveryKindOfEdit) {
  register_style(context, "proportional", {225, 225, 225}, {120, 120, 120}, {60, 60, 60},
                 {20, 20, 20}, 6, 1, "-mutt-clearlyu-medium-r-normal--17-*");
  if (context.styles.size() < 2) GTEST_SKIP() << "no proportional core font on the test server";
  Entry entry = focused_entry(0, 0);
  entry.style_name = "proportional";
  // SetUp insisted on exactly one style, so the one just registered has index 1.
  XFontStruct* font = context.styles[1].font;
  // With a fixed-width font a width taken from the wrong glyph would still come out right, and the
  // sweeps would prove nothing.
  ASSERT_NE(font->min_bounds.width, font->max_bounds.width) << "the font is proportional";
  // A failed ASSERT leaves only this lambda, so the later edits are still swept, and the trace
  // names the step that failed.
  auto sweep_matches_the_font = [&](const char* step) {
    SCOPED_TRACE(step);
    for (int n = 0; n <= static_cast<int>(entry.text.size()); ++n)
      ASSERT_EQ(prefix_width(entry, n), XTextWidth(font, entry.text.data(), n)) << n;
    // Goes back to a short prefix after the longest one, which a measurement that only adds glyphs
    // going forward would get wrong.
    ASSERT_EQ(prefix_width(entry, 2), XTextWidth(font, entry.text.data(), 2));
  };
  set_text(entry, "iiWWii");
  sweep_matches_the_font("set");
  // With nothing selected the key inserts: "iiWWii" becomes "iWiWWii".
  entry.caret = entry.anchor = 1;
  handle_key(entry, 'W', "W");
  sweep_matches_the_font("typed");
  // Moving only the anchor selects from the start up to the caret, so the next key replaces text
  // instead of inserting.
  entry.anchor = 0;
  handle_key(entry, 'i', "i");
  sweep_matches_the_font("selection replaced by a narrower glyph");
  handle_key(entry, XK_BackSpace, "\b");
  sweep_matches_the_font("deleted");
  std::string same_size(entry.text.size(), 'W');
  // Changes the string directly, past set_text and handle_key, and keeps its length. Widths
  // remembered by size alone would now be stale.
  entry.text.replace(0, entry.text.size(), same_size);
  sweep_matches_the_font("rewritten in place from outside");
}

TEST_F(EntryXTest, DisabledEntryHasItsOwnFillAndNoCaret) {
  Entry entry = focused_entry(3, 3);
  entry.enabled = false;
  draw(entry);
  int x = 28 + prefix_width(entry, 3);
  // The caret test finds text colour at this same spot, so the disabled fill here shows that no
  // caret was drawn.
  EXPECT_EQ(pixel(x, 206), kDisabledFill);
  int disabled_text = 0;
  int normal_text = 0;
  for (int y = 205; y < 230; ++y)
    for (int px = 28; px < 28 + prefix_width(entry, 11); ++px) {
      std::uint32_t p = pixel(px, y);
      // The comparison adds 0 or 1. Only the presence of disabled text is checked later, since the
      // number of glyph pixels depends on the font.
      disabled_text += p == kDisabledText;
      normal_text += p == kText;
    }
  EXPECT_GT(disabled_text, 0);
  EXPECT_EQ(normal_text, 0);
}

}  // namespace
