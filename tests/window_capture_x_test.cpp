// SPDX-License-Identifier: MIT
// The window capture against a real X server: a drawn window becomes a PNG of its exact size
// and pixels; black, unviewable or oversized windows and unwritable paths fail with no file.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) clash with GoogleTest's names, so it comes second.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/window_capture.h"
#include "tests/support/csv_lines.h"
#include "tests/support/psi_namespace.h"
#include "toolkit/sizes.h"

namespace {

// Runs capture_window_png on windows the tests create and paint themselves, then decodes the PNG
// with libpng and compares it with the colours painted, or checks the message and that no file is
// left. The fixture gives each test its own connection and temporary directory; make_window() must
// come before fill(), and fill() before capture(). Several tests provoke X errors on purpose, and
// Xlib's default handler would end the process, so this one swallows them and lets the capture
// report the failure itself.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct DecodedPng {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  // Packs three bytes into 0xRRGGBB, the form the tests paint with: 0x33, 0x66, 0x99 give
  // 0x336699. The caller must keep x and y inside the decoded image.
  std::uint32_t at(int x, int y) const {
    const unsigned char* p = &rgb[pixel_index(x, y, width) * 3];
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  }
};

DecodedPng decode_png(const std::string& path) {
  DecodedPng decoded;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return decoded;
  // Chosen between the two read calls because PNG_IMAGE_SIZE depends on it: 321 by 123 pixels at
  // three bytes each need 118,449 bytes.
  image.format = PNG_FORMAT_RGB;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  decoded.ok = png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return decoded;
}

class WindowCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display";
    XSetErrorHandler(ignore_x_error);
    dir_ = make_temp_dir("capture");
    path_ = dir_ + "/shot.png";
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed to connect, and then there is no display to close.
    if (display_) XCloseDisplay(display_);
    // The file goes first because rmdir only removes an empty directory.
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }

  Window make_window(int width, int height, unsigned long background, bool map) {
    Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0,
                                        static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, 0, background);
    // Exposure events must be selected before mapping, or the first one could be missed and the
    // wait below would hang. That event means the window is on screen, so painting isn't lost. An
    // unmapped window gets none and isn't waited for.
    XSelectInput(display_, window, ExposureMask);
    if (map) {
      XMapWindow(display_, window);
      XEvent event;
      XWindowEvent(display_, window, ExposureMask, &event);
    }
    return window;
  }

  void fill(Window window, unsigned long pixel, int x, int y, int width, int height) {
    GC gc = XCreateGC(display_, window, 0, nullptr);
    XSetForeground(display_, gc, pixel);
    XFillRectangle(display_, window, gc, x, y, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    XFreeGC(display_, gc);
    // Waits until the server has handled the painting, so a capture that follows sees it.
    XSync(display_, False);
  }

  bool capture(Window window, std::string& message, const std::string& path = "") {
    return capture_window_png(display_, window, 0, 0, path.empty() ? path_ : path, message);
  }

  Display* display_ = nullptr;
  std::string dir_;
  std::string path_;
};

// A row of 321 pixels takes 963 bytes, which is not a multiple of four, so wrongly handled row
// padding would shift the picture. The single green pixel checks the very last column and row.
TEST_F(WindowCapture, DrawnWindowBecomesPngOfExactSizeAndPixels) {
  Window window = make_window(321, 123, 0x336699, true);
  fill(window, 0xFF0000, 10, 20, 30, 40);
  fill(window, 0x00FF00, 320, 122, 1, 1);
  std::string message;
  ASSERT_TRUE(capture(window, message)) << message;
  DecodedPng png = decode_png(path_);
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.width, 321);
  ASSERT_EQ(png.height, 123);
  for (int y = 0; y < 123; ++y) {
    for (int x = 0; x < 321; ++x) {
      std::uint32_t expected = 0x336699;
      if (x >= 10 && x < 40 && y >= 20 && y < 60) expected = 0xFF0000;
      if (x == 320 && y == 122) expected = 0x00FF00;
      ASSERT_EQ(png.at(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(WindowCapture, OneFaintPixelMakesCaptureValid) {
  Window window = make_window(50, 40, 0x000000, true);
  // Only the lowest blue bit of the last pixel is set, so the black test must look through the
  // whole image and use no threshold.
  fill(window, 0x000001, 49, 39, 1, 1);
  std::string message;
  ASSERT_TRUE(capture(window, message)) << message;
  DecodedPng png = decode_png(path_);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.at(49, 39), 0x000001u);
  EXPECT_EQ(png.at(0, 0), 0x000000u);
}

TEST_F(WindowCapture, BlackWindowFailsAfterRetriesWithoutFile) {
  Window window = make_window(60, 30, 0x000000, true);
  std::string message;
  EXPECT_FALSE(capture(window, message));
  EXPECT_EQ(message, "screenshot is solid black after retries");
  EXPECT_FALSE(file_exists(path_));
}

TEST_F(WindowCapture, UnviewableWindowsFailWithoutFile) {
  struct Case {
    const char* what;
    int width, height;
    bool map;
  } cases[] = {
      {"unmapped", 100, 80, false},
      {"larger than the screen", DisplayWidth(display_, DefaultScreen(display_)) + 100,
       DisplayHeight(display_, DefaultScreen(display_)) + 100, true},
  };
  for (const Case& c : cases) {
    // The white background rules out the solid black failure. XGetImage needs a viewable window
    // that lies wholly on the screen; the first case is never mapped and the second sticks out by
    // 100 pixels each way.
    Window window = make_window(c.width, c.height, 0xFFFFFF, c.map);
    std::string message;
    EXPECT_FALSE(capture(window, message)) << c.what;
    EXPECT_EQ(message, "XGetImage failed") << c.what;
    EXPECT_FALSE(file_exists(path_)) << c.what;
  }
}

TEST_F(WindowCapture, DestroyedWindowUsesFallbackSizeAndFails) {
  Window window = make_window(100, 80, 0xFFFFFF, true);
  XDestroyWindow(display_, window);
  XSync(display_, False);
  std::string message;
  EXPECT_FALSE(capture_window_png(display_, window, 100, 80, path_, message));
  EXPECT_EQ(message, "XGetImage failed");
  EXPECT_FALSE(file_exists(path_));
}

TEST_F(WindowCapture, UnwritablePathIsReported) {
  Window window = make_window(40, 40, 0xFFFFFF, true);
  // Directories can't be created under /proc, even by root, so the write fails whoever runs the
  // test.
  const std::string path = "/proc/stallviz-capture-test/shot.png";
  std::string message;
  EXPECT_FALSE(capture(window, message, path));
  EXPECT_EQ(message, "cannot write screenshot " + path);
}

TEST(BlackBuffer, AnyNonZeroByteCounts) {
  const unsigned char zeros[6] = {0, 0, 0, 0, 0, 0};
  const unsigned char last[6] = {0, 0, 0, 0, 0, 1};
  EXPECT_TRUE(is_all_black(zeros, 6));
  EXPECT_FALSE(is_all_black(last, 6));
  // The same buffer counts as black once the length stops short of its sixth byte, so the length
  // is respected.
  EXPECT_TRUE(is_all_black(last, 5));
  EXPECT_TRUE(is_all_black(nullptr, 0));
}

}  // namespace
