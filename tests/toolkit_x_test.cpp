// SPDX-License-Identifier: MIT
// The toolkit core against a real X server: the colour and font caches, style resolution,
// text measurement, label drawing read back from a pixmap, the backing store answering
// Expose in each render mode, and the X error handlers.
// gtest first: Xlib's macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/backing_store.h"
#include "toolkit/colors.h"
#include "toolkit/display_context.h"
#include "toolkit/draw_replay.h"
#include "toolkit/frame_buffer.h"
#include "toolkit/settings.h"
#include "toolkit/style.h"
#include "toolkit/text.h"
#include "toolkit/widgets/label.h"
#include "toolkit/x_errors.h"

namespace {

// The pixel-size field of 13 is relied on below: the tests expect a font height of 13, and the
// hand-drawn references use the same font through the registered styles.
const char* const fixed13 = "-misc-fixed-medium-r-normal--13-*";

// Connections stay open for the whole run: the caches are keyed by Display*, and a closed
// connection's address could come back for a new one.
Display* open_display() {
  static auto* kept_open = new std::vector<Display*>;  // never destroyed: stays reachable
  Display* display = XOpenDisplay(nullptr);
  // Aborts instead of returning null, so callers use the result unchecked; without a server none
  // of the tests that draw or measure could run.
  if (!display) {
    std::fprintf(stderr, "cannot open the test display\n");
    std::abort();
  }
  kept_open->push_back(display);
  return display;
}

// Opens the connection on the first call and hands out the same one after that. Xlib's error
// handlers belong to the process, not to a connection, so installing them here also covers what
// open_display() opens later.
Display* shared_display() {
  static Display* display = [] {
    Display* d = open_display();
    install_x_error_handlers();
    return d;
  }();
  return display;
}

// XNextRequest gives the serial number the next request will carry, so the difference is the
// number of requests Xlib issued during `work`, known without asking the server. If it is 100
// before and 101 after, one request was made; a cache hit gives 0.
template <class Work>
unsigned long requests_made(Display* display, Work work) {
  unsigned long before = XNextRequest(display);
  work();
  return XNextRequest(display) - before;
}

// Pixels are stored row by row: in an image 10 wide, at(3, 2) reads index 2 * 10 + 3 = 23. No
// bounds are checked, so the caller must keep x and y inside the image.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned long> pixels;
  unsigned long at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// When XGetImage fails, the result stays 0 by 0 with no pixels, so ink_box() finds nothing in it
// and at() must not be called on it. A window has to be mapped and viewable to be read this way; a
// pixmap can be read at any time.
Image read_back(Display* display, Drawable drawable, int width, int height) {
  Image image;
  XSync(display, False);
  XImage* x_image = XGetImage(display, drawable, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!x_image) return image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.push_back(XGetPixel(x_image, x, y));
  XDestroyImage(x_image);
  return image;
}

// Starts inverted, with huge minima and maxima of -1, so the first pixel sets all four edges
// without a special case. A single inked pixel at (5, 7) gives left = right = 5 and top = bottom =
// 7.
struct Box {
  int left = 1 << 30;
  int top = 1 << 30;
  int right = -1;  // inclusive
  int bottom = -1;
  bool empty() const { return right < 0; }
};

// Counts every pixel that differs from `background` as ink, whatever its colour, so selection
// highlights widen the box just as glyphs do.
Box ink_box(const Image& image, unsigned long background) {
  Box box;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (image.at(x, y) == background) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  return box;
}

// ---- colours ----

// A colour no earlier test (or earlier repetition) has asked for.
Rgb fresh_colour() {
  // The counter survives --gtest_repeat, which runs the tests again in the same process with the
  // caches still filled. Red takes its low byte and green the next one: n = 300 gives {44, 1,
  // 123}. Colours come round again only after 65536 calls.
  static int n = 0;
  ++n;
  return Rgb{n & 255, (n >> 8) & 255, 123};
}

// A miss costs exactly one request and adds one entry; a hit costs none. The cache size is
// compared with its value just before, since other tests leave entries behind.
TEST(RgbPixel, RepeatedColourIsAnsweredFromTheCache) {
  if (caching_disabled()) GTEST_SKIP() << "MARIGOLD_NO_CACHE is on";
  Display* d = shared_display();
  const int s = DefaultScreen(d);
  const Rgb c = fresh_colour();
  std::size_t entries = colour_cache_size();
  EXPECT_EQ(requests_made(d, [&] { rgb_pixel(d, s, c); }), 1u);
  EXPECT_EQ(colour_cache_size(), entries + 1);
  EXPECT_EQ(requests_made(d, [&] { rgb_pixel(d, s, c); }), 0u);
  // Out-of-range channels share the key of their low 8 bits.
  EXPECT_EQ(requests_made(d, [&] { rgb_pixel(d, s, c.r + 256, c.g - 256, c.b); }), 0u);
  // Holds only where the default visual is TrueColor with eight bits per channel and red in the
  // top byte.
  EXPECT_EQ(rgb_pixel(d, s, 255, 0, 0), 0xFF0000u);  // TrueColor: channels map straight through
}

TEST(RgbPixel, EachConnectionHasItsOwnEntries) {
  if (caching_disabled()) GTEST_SKIP() << "MARIGOLD_NO_CACHE is on";
  Display* first = shared_display();
  // Static, so repeated runs reuse this connection; connections are never closed here, and each
  // run would otherwise add one.
  static Display* second = open_display();
  const Rgb c = fresh_colour();
  // Stores the colour for the first connection before the size is taken. The single request and
  // single new entry that follow can then only come from the second connection, which must not be
  // given the first one's pixel.
  rgb_pixel(first, DefaultScreen(first), c);
  std::size_t entries = colour_cache_size();
  EXPECT_EQ(requests_made(second, [&] { rgb_pixel(second, DefaultScreen(second), c); }), 1u);
  EXPECT_EQ(colour_cache_size(), entries + 1);
}

// Asks for one colour three times: with caching off each call must cost a request, and the cache
// must stay empty instead of being filled but ignored.
TEST(NoCache, EveryColourReachesTheServer) {
  if (!caching_disabled()) GTEST_SKIP() << "runs with MARIGOLD_NO_CACHE=1";
  Display* d = shared_display();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(requests_made(d, [&] { rgb_pixel(d, DefaultScreen(d), 1, 2, 3); }), 1u);
  EXPECT_EQ(colour_cache_size(), 0u);
}

// Runs on an 8-bit PseudoColor server, where a full colormap makes XAllocColor fail.
TEST(ColourAllocation, FullColormapGivesBlackAndIsRetriedLater) {
  Display* d = shared_display();
  const int screen = DefaultScreen(d);
  if (DefaultVisual(d, screen)->c_class != PseudoColor)
    GTEST_SKIP() << "needs a PseudoColor default visual (Xvfb depth 8)";
  static Display* hog = open_display();  // another client takes every free cell
  Colormap colormap = DefaultColormap(hog, screen);
  // Claims read-write cells one at a time until the server refuses, which leaves the colormap full
  // whatever its size was. The cells are remembered so that they can be given back below.
  std::vector<unsigned long> cells;
  unsigned long cell = 0;
  while (XAllocColorCells(hog, colormap, False, nullptr, 0, &cell, 1)) cells.push_back(cell);
  XSync(hog, False);
  ASSERT_FALSE(cells.empty());
  const std::size_t entries = colour_cache_size();
  EXPECT_EQ(rgb_pixel(d, screen, 1, 2, 3), BlackPixel(d, screen));
  EXPECT_EQ(colour_cache_size(), entries);

  XFreeColors(hog, colormap, cells.data(), static_cast<int>(cells.size()), 0);
  // XFreeColors has no reply and may wait in the output buffer. The server does not order requests
  // between connections, so the cells must really be free before the other connection asks again.
  XSync(hog, False);
  // XColor channels are 16 bits wide, so the 8-bit values 1, 2 and 3 are shifted up to 256, 512
  // and 768. Allocating the same colour from the second client gives the shared cell's pixel,
  // which is the value rgb_pixel() has to return.
  XColor exact{};
  exact.red = 1 << 8;
  exact.green = 2 << 8;
  exact.blue = 3 << 8;
  exact.flags = DoRed | DoGreen | DoBlue;
  ASSERT_TRUE(XAllocColor(hog, colormap, &exact));
  XSync(hog, False);
  EXPECT_EQ(rgb_pixel(d, screen, 1, 2, 3), exact.pixel);  // tried again, and now it succeeds
}

// ---- fonts and styles ----

TEST(LoadFont, FixedThirteenLoadsOnceAndIsShared) {
  if (caching_disabled()) GTEST_SKIP() << "MARIGOLD_NO_CACHE is on";
  Display* d = shared_display();
  XFontStruct* font = load_font(d, fixed13);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->ascent + font->descent, 13);
  // The same pointer alone would not show that the server was left out, so the serial number is
  // compared as well.
  unsigned long before = XNextRequest(d);
  EXPECT_EQ(load_font(d, fixed13), font);
  EXPECT_EQ(XNextRequest(d), before);
  EXPECT_EQ(load_font(d, ""), nullptr);
}

// The second attempt must send requests again. A remembered failure would hide a font that becomes
// available later, for example after a change of the font path.
TEST(LoadFont, FailureIsNotStored) {
  Display* d = shared_display();
  EXPECT_EQ(load_font(d, "-bogus-nosuchfont-*"), nullptr);
  unsigned long before = XNextRequest(d);
  EXPECT_EQ(load_font(d, "-bogus-nosuchfont-*"), nullptr);
  EXPECT_GT(XNextRequest(d), before);
}

TEST(NoCache, EachRegistrationLoadsTheFontAnew) {
  if (!caching_disabled()) GTEST_SKIP() << "runs with MARIGOLD_NO_CACHE=1";
  DisplayContext context;
  context.display = shared_display();
  register_style(context, "a", {}, {}, {}, {}, 6, 1, fixed13);
  register_style(context, "b", {}, {}, {}, {}, 6, 1, fixed13);
  ASSERT_EQ(context.styles.size(), 2u);
  EXPECT_NE(context.styles[0].font, context.styles[1].font);
  text_width(context.styles[0].font, "abc");
  EXPECT_EQ(text_width_cache_size(), 0u);
  // Each style has an XFontStruct of its own here, so each is freed once. With caching on, both
  // would hold the same pointer, and freeing it would also leave the font cache with a dangling
  // entry.
  for (const Style& style : context.styles) XFreeFont(context.display, style.font);
}

// The order of registration matters: tests refer to "default" as index 0 and "dark" as index 1,
// and index 0 is also what style resolution falls back to.
DisplayContext registered_context() {
  DisplayContext context;
  context.display = shared_display();
  context.screen = DefaultScreen(context.display);
  register_style(context, "default", {225, 225, 225}, {120, 120, 120}, {60, 60, 60}, {20, 20, 20},
                 6, 1, fixed13);
  register_style(context, "dark", {45, 45, 48}, {20, 20, 22}, {200, 200, 200}, {240, 240, 240}, 6,
                 1, fixed13);
  return context;
}

TEST(RegisterStyle, FillsColoursMetricsAndFont) {
  DisplayContext context = registered_context();
  ASSERT_EQ(context.styles.size(), 2u);
  const Style& dark = context.styles[1];
  EXPECT_EQ(dark.name, "dark");
  EXPECT_TRUE(dark.loaded);
  EXPECT_EQ(dark.bg, (Rgb{45, 45, 48}));
  EXPECT_EQ(dark.fg_pixel, rgb_pixel(context.display, context.screen, 240, 240, 240));
  EXPECT_EQ(dark.corner_radius, 6);
  EXPECT_EQ(dark.border_width, 1);
  EXPECT_EQ(font_height(dark), 13);
  // Only the font cache makes two styles share one XFontStruct; without it the pointers differ
  // although the pattern is the same.
  if (!caching_disabled()) {
    EXPECT_EQ(context.styles[0].font, context.styles[1].font);
  }
}

TEST(RegisterStyle, UnloadablePatternFallsBackToFixed) {
  DisplayContext context;
  context.display = shared_display();
  register_style(context, "odd", {}, {}, {}, {}, 0, 1, "-bogus-nosuchfont-*");
  register_style(context, "none", {}, {}, {}, {}, 0, 1, "");
  ASSERT_EQ(context.styles.size(), 2u);
  // Loads "fixed" independently as a reference. XLoadQueryFont returns a new structure on each
  // call, so metrics are compared, not pointers, and only this copy is freed at the end.
  XFontStruct* fixed = XLoadQueryFont(context.display, "fixed");
  ASSERT_NE(fixed, nullptr);
  for (const Style& style : context.styles) {
    ASSERT_NE(style.font, nullptr);
    EXPECT_EQ(style.font->ascent, fixed->ascent);
    EXPECT_EQ(style.font->max_bounds.width, fixed->max_bounds.width);
  }
  XFreeFont(context.display, fixed);
}

// A known name wins; an empty or unknown one gives the active style, and an active index outside
// the list gives index 0. An empty registry still yields a usable value, with `loaded` false and a
// null font that font_height() answers with 0.
TEST(ResolveStyle, NamedElseActiveElseFallback) {
  DisplayContext context = registered_context();
  EXPECT_EQ(resolve_style(context, "dark").name, "dark");
  EXPECT_EQ(resolve_style(context, "").name, "default");
  EXPECT_EQ(resolve_style(context, "never-registered").name, "default");
  context.active_style = 1;
  EXPECT_EQ(resolve_style(context, "").name, "dark");
  // With two styles the valid indices are 0 and 1, so 2 tests the value just past the end.
  // Resolving also writes the repaired index back into the context, so a bad value is corrected
  // for later calls too.
  for (int bad : {-1, 2, 99}) {
    context.active_style = bad;
    EXPECT_EQ(resolve_style(context, "nope").name, "default");
    EXPECT_EQ(context.active_style, 0);
  }
  Style copy = resolve_style(context, "dark");
  copy.fg_pixel = 1234;
  EXPECT_NE(resolve_style(context, "dark").fg_pixel, 1234u);

  DisplayContext empty;
  Style fallback = resolve_style(empty, "dark");
  EXPECT_FALSE(fallback.loaded);
  EXPECT_EQ(fallback.fg_pixel, 0u);
  EXPECT_EQ(fallback.bg, (Rgb{0, 0, 0}));
  EXPECT_EQ(fallback.corner_radius, 0);
  EXPECT_EQ(fallback.border_width, 1);
  EXPECT_EQ(fallback.font, nullptr);
  EXPECT_EQ(font_height(fallback), 0);
}

// Points the server at one font directory for the test's lifetime, then restores the path.
class FontPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = shared_display();
    // The font path belongs to the server and is shared by all its clients, so it must be put
    // back. It is saved before anything that can fail, because gtest runs TearDown even after a
    // fatal failure in SetUp.
    saved_ = XGetFontPath(display_, &saved_count_);
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir_template[] = "/tmp/tkcore-fonts-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
  }
  // The order matters: the saved list is needed by XSetFontPath and freed only afterwards, and the
  // XSync makes the server leave the directory before it is deleted.
  void TearDown() override {
    XSetFontPath(display_, saved_, saved_count_);
    XSync(display_, False);
    XFreeFontPath(saved_);
    [[maybe_unused]] int removed = std::system(("rm -rf " + dir_).c_str());
  }
  // A directory holding at most the 10x20 font, named "helvetica" through an alias.
  void use_font_dir(bool with_helvetica) {
    // fonts.dir starts with the number of entries, followed by one line per font with its file and
    // full name. A count of 0 is a valid directory that offers no fonts.
    std::ofstream dir_file(dir_ + "/fonts.dir");
    if (with_helvetica) {
      const std::string xlfd = "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso8859-1";
      std::filesystem::copy_file("/usr/share/fonts/X11/misc/10x20-ISO8859-1.pcf.gz",
                                 dir_ + "/10x20.pcf.gz");  // the server refuses symlinks
      dir_file << "1\n10x20.pcf.gz " << xlfd << "\n";
      std::ofstream(dir_ + "/fonts.alias") << "helvetica " << xlfd << "\n";
    } else {
      dir_file << "0\n";
    }
    // Writes the buffered text to disk now. The stream would otherwise be flushed only when the
    // function returns, after the server has already been told to read the directory.
    dir_file.close();
    char* path[] = {&dir_[0]};
    XSetFontPath(display_, path, 1);
    // The tests go on with a different connection, whose requests could overtake this one if the
    // new path were still waiting to be processed.
    XSync(display_, False);
  }
  Display* display_ = nullptr;
  char** saved_ = nullptr;
  int saved_count_ = 0;
  std::string dir_;
};

// Neither the bogus pattern nor "fixed" is in the directory, so a height of 20 shows that the
// style got its font through the helvetica alias.
TEST_F(FontPathTest, HelveticaIsTheLastFallback) {
  use_font_dir(true);
  DisplayContext context;
  context.display = open_display();  // a fresh connection: no cached fonts
  register_style(context, "h", {}, {}, {}, {}, 0, 1, "-bogus-nosuchfont-*");
  ASSERT_EQ(context.styles.size(), 1u);
  EXPECT_EQ(font_height(context.styles[0]), 20);
}

// A style without a font is not registered at all. Each failed registration prints one line naming
// the patterns in the order tried, and an empty pattern is left out of that list.
TEST_F(FontPathTest, NoFontAtAllLeavesTheStyleOutWithOneMessage) {
  use_font_dir(false);
  DisplayContext context;
  context.display = open_display();
  testing::internal::CaptureStdout();
  register_style(context, "x", {}, {}, {}, {}, 0, 1, "-bogus-nosuchfont-*");
  register_style(context, "y", {}, {}, {}, {}, 0, 1, "");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(context.styles.empty());
  EXPECT_EQ(out,
            "Failed to load any font (tried: -bogus-nosuchfont-*, fixed, helvetica)\n"
            "Failed to load any font (tried: fixed, helvetica)\n");
}

// ---- text ----

TEST(TextWidth, EqualsXTextWidthAndKeysByFont) {
  Display* d = shared_display();
  XFontStruct* thirteen = load_font(d, fixed13);
  XFontStruct* big = load_font(d, "10x20");
  ASSERT_NE(thirteen, nullptr);
  ASSERT_NE(big, nullptr);
  // The empty string must measure 0, and "&&x" is measured as three literal characters: mnemonic
  // markers are not interpreted at this level.
  for (const std::string text : {"", "abc", "Memory pressure 12.5%", "&&x"}) {
    EXPECT_EQ(text_width(thirteen, text),
              XTextWidth(thirteen, text.data(), static_cast<int>(text.size())));
    EXPECT_EQ(text_width(big, text), XTextWidth(big, text.data(), static_cast<int>(text.size())));
  }
  EXPECT_NE(text_width(thirteen, "abc"), text_width(big, "abc"));
  if (!caching_disabled()) {
    const std::size_t entries = text_width_cache_size();
    // The counter makes the text new on every repetition, so both calls are misses. One text in
    // two fonts has to add two entries; a key without the font would add one and return the wrong
    // width for the second font.
    static int round = 0;
    const std::string text = "measured in two fonts " + std::to_string(++round);
    text_width(thirteen, text);
    text_width(big, text);
    EXPECT_EQ(text_width_cache_size(), entries + 2);
  }
}

TEST(TextWidth, CacheEmptiesWhenAMissFindsMoreThan8192Entries) {
  if (caching_disabled()) GTEST_SKIP() << "MARIGOLD_NO_CACHE is on";
  XFontStruct* font = load_font(shared_display(), fixed13);
  ASSERT_NE(font, nullptr);
  static int round = 0;
  const std::string prefix = "overflow " + std::to_string(++round) + " ";
  std::size_t before = 0;
  // The limit is tested on a miss, before the insertion. A miss that finds 8192 entries still adds
  // one, making 8193; the next miss finds 8193, empties the cache and stores only its own entry.
  // That is why `before` ends at 8193 and the size at 1. 9000 new keys are enough to get there
  // even from an empty cache.
  for (int i = 0; i < 9000; ++i) {
    before = text_width_cache_size();
    text_width(font, prefix + std::to_string(i));
    if (text_width_cache_size() < before) break;
  }
  EXPECT_EQ(before, 8193u);
  EXPECT_EQ(text_width_cache_size(), 1u);
}

TEST(TextWidth, CacheEmptiesBeforeItsKeysHoldAMegabyte) {
  if (caching_disabled()) GTEST_SKIP() << "MARIGOLD_NO_CACHE is on";
  XFontStruct* font = load_font(shared_display(), fixed13);
  ASSERT_NE(font, nullptr);
  // The 300 keys have 8001 to 8003 characters each, about 2.4 million together, so a limit of
  // 1048576 bytes must empty the cache on the way. The size is checked after each call, because
  // the limit may not be passed even for a moment between two insertions.
  const std::string long_text(8000, 'x');
  for (int i = 0; i < 300; ++i) {
    text_width(font, long_text + std::to_string(i));
    ASSERT_LE(text_width_cache_bytes(), std::size_t{1} << 20) << i;
  }
  EXPECT_LT(text_width_cache_size(), 300u);
}

TEST(TextWidth, GlyphWidthsAddUpToTheTextWidth) {
  XFontStruct* font = load_font(shared_display(), fixed13);
  ASSERT_NE(font, nullptr);
  // The last two characters are the awkward ones: a control code, and a byte above 127 that is
  // negative where char is signed and must not be used as a negative index into the font's glyph
  // table.
  const std::string text = std::string("Wil 0.5%") + '\x01' + '\xe9';
  int sum = 0;
  for (char c : text) sum += glyph_width(font, c);
  EXPECT_EQ(sum, XTextWidth(font, text.data(), static_cast<int>(text.size())));
  // Without a font there is a fixed width of 8, so callers can lay text out without testing for
  // null.
  EXPECT_EQ(glyph_width(nullptr, 'W'), 8);
}

// A white pixmap to draw into, read back after drawing.
struct Canvas {
  Display* display;
  Pixmap pixmap;
  int width;
  int height;
  unsigned long white;
  Canvas(int w, int h) : display(shared_display()), width(w), height(h) {
    const int screen = DefaultScreen(display);
    const auto uw = static_cast<unsigned>(w);
    const auto uh = static_cast<unsigned>(h);
    // A new pixmap has undefined contents, so it is filled with white before use; any other pixel
    // found later was put there by a test.
    pixmap = XCreatePixmap(display, RootWindow(display, screen), uw, uh,
                           static_cast<unsigned>(DefaultDepth(display, screen)));
    white = WhitePixel(display, screen);
    XSetForeground(display, DefaultGC(display, screen), white);
    XFillRectangle(display, pixmap, DefaultGC(display, screen), 0, 0, uw, uh);
  }
  // Owns the pixmap, so a Canvas must not be copied: both copies would free the same one.
  ~Canvas() { XFreePixmap(display, pixmap); }
  // This is the screen's default GC, shared by all canvases and scenes on the connection. Colour
  // and font left by an earlier user stay set, so each user sets what it needs before drawing.
  GC gc() const { return DefaultGC(display, DefaultScreen(display)); }
  // Records with `record` and replays it into the canvas.
  template <typename Record>
  void draw(Record record) const {
    // `record` is given only the list; the pixmap and GC come in with the pass, when the finished
    // list is replayed.
    DrawList list;
    start_drawing(list, false);
    record(list);
    DrawPass pass = direct_pass(display, pixmap, gc());
    replay(pass, list);
  }
  Image image() const { return read_back(display, pixmap, width, height); }
};

// The rectangle is given by its corners, so it spans x from 10 to 70 inside a canvas of 80. With a
// pad of 2 on each side the ink must stay within 12 to 68, and the canvas outside would show any
// overrun.
TEST(DrawCenteredLabel, OverlongCaptionIsShortenedAndKeepsItsPads) {
  DisplayContext context = registered_context();
  Style style = context.styles[0];
  Canvas canvas(80, 24);
  canvas.draw([&](DrawList& l) {
    draw_centered_label(l, style, Rect{10, 0, 70, 24}, "a caption far wider than its box");
  });
  Box ink = ink_box(canvas.image(), canvas.white);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.left, 10 + 2);
  EXPECT_LE(ink.right, 70 - 2);
}

TEST(DrawCenteredLabel, ShortCaptionIsCentred) {
  DisplayContext context = registered_context();
  Style style = context.styles[0];
  Canvas canvas(80, 24);
  canvas.draw([&](DrawList& l) { draw_centered_label(l, style, Rect{0, 0, 80, 24}, "OK"); });
  // The reference: the caption by hand at the centred position.
  Canvas reference(80, 24);
  XSetForeground(reference.display, reference.gc(), style.fg_pixel);
  XSetFont(reference.display, reference.gc(), style.font->fid);
  // Worked example: a caption 14 pixels wide starts at (80 - 14) / 2 = 33. With ascent 11 and
  // descent 2 the baseline is (24 + 11 - 2) / 2 = 16, so the line covers rows 5 to 17 and leaves 5
  // rows above and 6 below.
  const int l = XTextWidth(style.font, "OK", 2);
  XDrawString(reference.display, reference.pixmap, reference.gc(), (80 - l) / 2,
              (24 + style.font->ascent - style.font->descent) / 2, "OK", 2);
  EXPECT_EQ(canvas.image().pixels, reference.image().pixels);
}

// ---- label drawing ----

struct LabelScene {
  // Members are initialised in the order they are declared, and the label is built from the canvas
  // and the address of the context, so both must stay above it. The label draws through that
  // address, so the context must outlive it.
  DisplayContext context = registered_context();
  Canvas canvas{200, 40};
  Label label{canvas.display,
              DefaultScreen(canvas.display),
              canvas.pixmap,
              canvas.gc(),
              &context,
              10,
              5,
              180,
              26};
  LabelScene() {
    // The background is white like the canvas and the text is black, so ink_box() sees only what
    // the label draws on top. Square corners keep the shape simple.
    register_style(context, "ink", {255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, 0, 1,
                   fixed13);
    label.style_name = "ink";
  }
  Style style() { return resolve_style(context, "ink"); }
};

TEST(LabelDraw, TextSitsAtThePadAndTheCentredLineTop) {
  LabelScene scene;
  set_text(scene.label, "He&llo");
  draw(scene.label);
  Style style = scene.style();
  Canvas reference(200, 40);
  XSetForeground(reference.display, reference.gc(), style.fg_pixel);
  XSetFont(reference.display, reference.gc(), style.font->fid);
  // The label is 26 high and a line takes 15, so the spare 11 rows are halved to 5.5 and cut to 5.
  // Added to the label's top at 5 this gives 10. The "&" marks a mnemonic and is not drawn, so the
  // reference holds "Hello".
  const int top = 5 + 5;  // truncate((26 - 15) x 0.5)
  XDrawString(reference.display, reference.pixmap, reference.gc(), 10 + 2, top + style.font->ascent,
              "Hello", 5);
  Image drawn = scene.canvas.image();
  EXPECT_EQ(drawn.pixels, reference.image().pixels);
  Box ink = ink_box(drawn, scene.canvas.white);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.left, 12);
  EXPECT_LT(ink.left, 12 + 6);
  EXPECT_GE(ink.top, top);
  EXPECT_LT(ink.bottom, top + 15);
}

TEST(LabelDraw, RightAlignedLineEndsAtThePad) {
  LabelScene scene;
  set_text(scene.label, "Hello");
  scene.label.xalign = 1.0;
  draw(scene.label);
  Box ink = ink_box(scene.canvas.image(), scene.canvas.white);
  ASSERT_FALSE(ink.empty());
  // The label starts at 10 and is 180 wide, so its right edge is 190 and the pad leaves 188 as the
  // first column that must stay empty. The last glyph may have blank columns of its own, so ink
  // may end up to 6 pixels earlier.
  const int end = 190 - 2;
  EXPECT_LT(ink.right, end);
  EXPECT_GE(ink.right, end - 6);
  EXPECT_GE(ink.left, end - text_width(scene.style().font, "Hello"));
}

TEST(LabelDraw, TooLowForOneLineDrawsNothing) {
  LabelScene scene;
  // Ten rows cannot hold a line of 15; such a line is left out entirely, not clipped.
  scene.label.y2 = scene.label.y1 + 10;
  set_text(scene.label, "Hello");
  draw(scene.label);
  EXPECT_TRUE(ink_box(scene.canvas.image(), scene.canvas.white).empty());
}

TEST(LabelDraw, InvisibleLabelDrawsNothing) {
  LabelScene scene;
  scene.label.visible = false;
  draw(scene.label);
  EXPECT_TRUE(ink_box(scene.canvas.image(), scene.canvas.white).empty());
}

TEST(LabelDraw, DisabledTextUsesTheDisabledColour) {
  LabelScene scene;
  scene.label.enabled = false;
  set_text(scene.label, "Hello");
  draw(scene.label);
  const unsigned long disabled =
      rgb_pixel(scene.canvas.display, DefaultScreen(scene.canvas.display), scene.label.disabled_fg);
  Image drawn = scene.canvas.image();
  int inked = 0;
  for (unsigned long p : drawn.pixels) {
    if (p == scene.canvas.white) continue;
    EXPECT_EQ(p, disabled);
    ++inked;
  }
  // Guards against an empty drawing, for which the loop above would check nothing and pass.
  EXPECT_GT(inked, 0);
}

int count_pixels(const Image& image, unsigned long pixel) {
  int n = 0;
  for (unsigned long p : image.pixels) n += p == pixel;
  return n;
}

TEST(LabelDraw, SelectionIsHighlightedOnOneLineOnly) {
  LabelScene scene;
  Display* d = scene.canvas.display;
  const unsigned long highlight = rgb_pixel(d, DefaultScreen(d), scene.label.selection_bg);
  set_text(scene.label, "Hello");
  scene.label.selectable = true;
  // The selection is half open: 1 to 3 covers characters 1 and 2, "el". The line runs from row 10
  // to 24, so the highlight takes rows 11 to 23. The checks read its first and last column and the
  // column just outside on either side.
  scene.label.sel_start = 1;
  scene.label.sel_end = 3;
  draw(scene.label);
  Image drawn = scene.canvas.image();
  Box box = ink_box(drawn, scene.canvas.white);
  XFontStruct* font = scene.style().font;
  const int x = 12 + text_width(font, "H");
  // The highlight spans "el", from one row below the line top to one row above its end.
  EXPECT_EQ(drawn.at(x, 11), highlight);
  EXPECT_EQ(drawn.at(x + text_width(font, "el") - 1, 23), highlight);
  EXPECT_NE(drawn.at(x - 1, 11), highlight);
  EXPECT_NE(drawn.at(x + text_width(font, "el"), 11), highlight);
  EXPECT_LE(box.bottom, 23);

  // 34 rows have room for two lines of 15, and 40 columns are too few for the whole text, so it
  // wraps. The selection is still set, but no highlight may appear while the text itself is drawn.
  LabelScene wrapped;
  wrapped.label.wrap = true;
  wrapped.label.y2 = wrapped.label.y1 + 34;
  wrapped.label.x2 = wrapped.label.x1 + 40;
  set_text(wrapped.label, "Hello there");
  wrapped.label.selectable = true;
  wrapped.label.sel_start = 0;
  wrapped.label.sel_end = 3;
  draw(wrapped.label);
  Image two_lines = wrapped.canvas.image();
  EXPECT_EQ(count_pixels(two_lines, highlight), 0);
  EXPECT_FALSE(ink_box(two_lines, wrapped.canvas.white).empty());
}

// An empty registry resolves to a style with a null font, and drawing has to cope with that
// instead of using it.
TEST(LabelDraw, WithoutFontNothingIsDrawn) {
  Canvas canvas(100, 30);
  DisplayContext no_styles;
  no_styles.display = canvas.display;
  Label label(canvas.display, DefaultScreen(canvas.display), canvas.pixmap, canvas.gc(), &no_styles,
              0, 0, 100, 30);
  label.selectable = false;
  draw(label);
  EXPECT_TRUE(ink_box(canvas.image(), canvas.white).empty());
}

// ---- backing store ----

bool wait_for_event(Display* display, Window window, long mask, XEvent* event) {
  // Xlib's queue is checked before each wait, because an event already read from the socket would
  // not wake poll(). The wait is cut into steps of 50 ms so that the deadline is looked at again,
  // and the steady clock keeps it independent of changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (XCheckWindowEvent(display, window, mask, event)) return true;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  return false;
}

// A window redrawn by a pattern composed in a frame buffer, exactly as the redraw pass does.
struct ExposeScene {
  Display* display = shared_display();
  int screen = DefaultScreen(display);
  GC gc = DefaultGC(display, screen);
  Window window = 0;
  FrameBuffer frame;
  // `redraws` counts full compositions and `answered` counts exposed rectangles copied from the
  // snapshot; together they tell which way an Expose was handled.
  int redraws = 0;
  int answered = 0;

  ExposeScene() {
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 160, 100, 0, 0,
                                 WhitePixel(display, screen));
    XSelectInput(display, window, ExposureMask);
    XMapWindow(display, window);
  }
  ~ExposeScene() {
    XDestroyWindow(display, window);
    XSync(display, False);
  }
  // The whole picture is composed off screen and then copied to the window. The second rectangle
  // overlaps the first in columns 90 to 99 and rows 50 to 59, so their order is part of the
  // result.
  void redraw(int width, int height) {
    ++redraws;
    ensure_frame_buffer(frame, display, window, width, height, DefaultDepth(display, screen));
    clear_frame(frame, display, gc, WhitePixel(display, screen));
    XSetForeground(display, gc, rgb_pixel(display, screen, 30, 60, 200));
    XFillRectangle(display, frame.pixmap, gc, 20, 20, 80, 40);
    XSetForeground(display, gc, rgb_pixel(display, screen, 200, 30, 30));
    XFillRectangle(display, frame.pixmap, gc, 90, 50, 60, 45);
    present_frame(frame, display, window, gc);
    XFlush(display);
    // Comes last, when the frame is complete. In the modes that keep a snapshot, the backing store
    // refers to the frame's own pixmap instead of a copy, so the frame must stay alive as long as
    // the store is used.
    update_backing(display, window, frame);
  }
  // Answers Expose events as the event loop does, until the last of a series.
  void answer_exposes() {
    XEvent event;
    // Each rectangle is first offered to the backing store, and a refusal leads to a full redraw.
    // `count` is the number of Expose events still to come in the series, so 0 marks the last. A
    // timeout ends only this function, not the calling test.
    for (;;) {
      ASSERT_TRUE(wait_for_event(display, window, ExposureMask, &event)) << "no Expose came";
      if (event.type != Expose) continue;
      const XExposeEvent& e = event.xexpose;
      if (expose_from_backing(display, window, e.x, e.y, e.width, e.height))
        ++answered;
      else
        redraw(160, 100);
      if (e.count == 0) return;
    }
  }
  // Covers columns 10 to 129 and rows 10 to 79 of the window and then goes away, so that part must
  // be painted again. Override-redirect keeps a window manager from moving or framing the cover.
  // After the last XSync the server has handled the removal and sent the resulting Expose events.
  void cover_and_uncover() {
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    Window cover =
        XCreateWindow(display, RootWindow(display, screen), 10, 10, 120, 70, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    XUnmapWindow(display, cover);
    XDestroyWindow(display, cover);
    XSync(display, False);
  }
};

class BackingStoreTest : public ::testing::TestWithParam<RenderMode> {
 protected:
  // The render mode and the backing store are global, so both are set for each test. A store left
  // from the previous one would still describe a window and pixmap of that scene.
  void SetUp() override {
    current_render_mode() = GetParam();
    backing_store = BackingStore{};
  }
};

TEST_P(BackingStoreTest, UncoveredWindowShowsTheSameFrameAgain) {
  ExposeScene scene;
  scene.answer_exposes();  // the first Expose: no snapshot exists yet
  EXPECT_EQ(scene.answered, 0);
  EXPECT_EQ(scene.redraws, 1);
  const Image before = read_back(scene.display, scene.window, 160, 100);
  ASSERT_EQ(before.pixels, read_back(scene.display, scene.frame.pixmap, 160, 100).pixels);

  scene.cover_and_uncover();
  scene.answer_exposes();
  EXPECT_EQ(read_back(scene.display, scene.window, 160, 100).pixels, before.pixels);
  // Immediate mode keeps no snapshot, so each Expose costs a redraw. The other modes must restore
  // the window from the one frame already composed. The counts are lower bounds, since the server
  // may split the uncovered area into several rectangles.
  if (GetParam() == RenderMode::immediate) {
    EXPECT_EQ(scene.answered, 0);
    EXPECT_GE(scene.redraws, 2);
    EXPECT_EQ(backing_store.pixmap, 0u);
  } else {
    EXPECT_GT(scene.answered, 0);
    EXPECT_EQ(scene.redraws, 1);
    EXPECT_EQ(backing_store.pixmap, scene.frame.pixmap);
  }
}

TEST_P(BackingStoreTest, ResizedWindowIsRedrawnAndGetsANewSnapshot) {
  if (GetParam() == RenderMode::immediate) GTEST_SKIP() << "no snapshot in immediate mode";
  ExposeScene scene;
  scene.answer_exposes();
  ASSERT_TRUE(backing_store.valid);
  XResizeWindow(scene.display, scene.window, 200, 120);
  // The server must know the new size before the store is asked. The snapshot is still 160 by 100
  // while the window is 200 by 120, so the store refuses and marks itself invalid until the next
  // redraw.
  XSync(scene.display, False);
  EXPECT_FALSE(expose_from_backing(scene.display, scene.window, 0, 0, 10, 10));
  EXPECT_FALSE(backing_store.valid);
  scene.redraw(200, 120);
  EXPECT_TRUE(backing_store.valid);
  EXPECT_EQ(backing_store.width, 200);
  EXPECT_EQ(backing_store.height, 120);
  EXPECT_TRUE(expose_from_backing(scene.display, scene.window, 0, 0, 10, 10));
}

TEST_P(BackingStoreTest, RectangleWhollyOutsideCountsAsHandled) {
  if (GetParam() != RenderMode::dirty) GTEST_SKIP() << "dirty mode only";
  ExposeScene scene;
  scene.answer_exposes();
  // The point (500, 500) lies beyond the 160 by 100 window, so there is nothing to copy and a
  // redraw would not help either: the answer is true. A window the snapshot was not made for gets
  // false, even for a rectangle that would fit.
  EXPECT_TRUE(expose_from_backing(scene.display, scene.window, 500, 500, 10, 10));
  EXPECT_FALSE(expose_from_backing(scene.display, scene.window + 1000, 0, 0, 10, 10));
}

// Indexed by the numeric value of the mode, so the names must follow the order of the enum. gtest
// puts them at the end of the test name and accepts only letters, digits and underscores there.
std::string mode_name(const ::testing::TestParamInfo<RenderMode>& info) {
  const char* names[] = {"immediate", "dirty", "retained"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EachRenderMode, BackingStoreTest,
                         ::testing::Values(RenderMode::immediate, RenderMode::dirty,
                                           RenderMode::retained),
                         mode_name);

TEST(FrameBuffer, IsRecreatedOnlyWhenTheSizeChanges) {
  Display* d = shared_display();
  const int screen = DefaultScreen(d);
  FrameBuffer frame;
  Window root = RootWindow(d, screen);
  // The return value says whether a new pixmap was made: yes for the first call, no for the same
  // size, yes again when the width goes from 50 to 60.
  EXPECT_TRUE(ensure_frame_buffer(frame, d, root, 50, 40, DefaultDepth(d, screen)));
  EXPECT_FALSE(ensure_frame_buffer(frame, d, root, 50, 40, DefaultDepth(d, screen)));
  EXPECT_TRUE(ensure_frame_buffer(frame, d, root, 60, 40, DefaultDepth(d, screen)));
  EXPECT_EQ(frame.width, 60);
  clear_frame(frame, d, DefaultGC(d, screen), rgb_pixel(d, screen, 0, 128, 0));
  Image image = read_back(d, frame.pixmap, 60, 40);
  EXPECT_EQ(count_pixels(image, rgb_pixel(d, screen, 0, 128, 0)), 60 * 40);
  Window window = XCreateSimpleWindow(d, root, 0, 0, 60, 40, 0, 0, 0);
  XSelectInput(d, window, ExposureMask);
  XMapWindow(d, window);
  // A copy made with graphics exposures on makes the server send NoExpose when nothing was missing
  // from the source. Presenting happens on every frame, so it must not fill the queue with such
  // events.
  present_frame(frame, d, window, DefaultGC(d, screen));
  XSync(d, False);
  XEvent event;
  EXPECT_FALSE(XCheckTypedWindowEvent(d, window, NoExpose, &event));
  XDestroyWindow(d, window);
  // X does not allow a pixmap without area. A width of 0 therefore makes no new buffer and drops
  // the old one, leaving the pixmap at 0 for callers to test.
  EXPECT_FALSE(ensure_frame_buffer(frame, d, root, 0, 40, DefaultDepth(d, screen)));
  EXPECT_EQ(frame.pixmap, 0u);
}

// ---- X errors ----

TEST(XErrors, FailedRequestsReturnTheirFailureSilently) {
  Display* d = shared_display();
  const int screen = DefaultScreen(d);
  Window unmapped = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, 20, 20, 0, 0, 0);
  // The count runs for the whole process, so only the difference matters: the three failing calls
  // below must add exactly 3.
  const unsigned long errors = x_error_count();
  testing::internal::CaptureStderr();
  // An unmapped window cannot be read, which gives BadMatch; the later calls use an id that names
  // no window. All three wait for an answer, so the error has reached the handler by the time they
  // return. Xlib's default handler would print a message and end the process instead.
  XImage* image = XGetImage(d, unmapped, 0, 0, 20, 20, AllPlanes, ZPixmap);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(last_x_error_code(), BadMatch);
  XWindowAttributes attributes;
  EXPECT_EQ(XGetWindowAttributes(d, unmapped + 12345, &attributes), 0);
  EXPECT_EQ(last_x_error_code(), BadWindow);
  Window root = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  EXPECT_EQ(XGetGeometry(d, unmapped + 12345, &root, &x, &y, &width, &height, &border, &depth), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(x_error_count(), errors + 3);
  XDestroyWindow(d, unmapped);
}

// Writes to stderr because that is the stream EXPECT_EXIT compares with its pattern.
void say_exit_handlers_ran() { std::fputs("exit handlers ran\n", stderr); }

// The statement runs in a child process, so neither the broken socket nor the exit touches the
// shared connection. After shutdown() the XSync fails, and the handler must print its message and
// leave through exit(1), which runs the atexit functions; _exit(1) would skip them and the second
// line would be absent. Status 3 would show that XSync had returned.
TEST(XErrorsDeathTest, LostConnectionEndsWithStatusOneThroughExit) {
  EXPECT_EXIT(
      {
        Display* d = open_display();
        install_x_error_handlers();
        std::atexit(say_exit_handlers_ran);
        shutdown(ConnectionNumber(d), SHUT_RDWR);
        XSync(d, False);
        _exit(3);
      },
      ::testing::ExitedWithCode(1),
      "^error: lost connection to the X server\nexit handlers ran\n$");
}

}  // namespace
