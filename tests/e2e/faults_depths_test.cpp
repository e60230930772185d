// SPDX-License-Identifier: MIT
// The screenshot on X servers of depth 16, 8 and 30 (and 24): the PNG holds the colours the
// server shows, as its own colormap gives them for the window's pixels, not the pixel values
// read as if they were 24-bit RGB.
#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names, so it comes second.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/faults_support.h"
#include "tests/support/app_session.h"
#include "tests/support/psi_namespace.h"

namespace {

using Colours = std::vector<std::uint32_t>;  // 0xRRGGBB, row after row

bool read_png(const std::string& path, int& width, int& height, Colours& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  out.clear();
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.push_back(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  return read;
}

// The window as the server shows it: every pixel value's colour asked of its colormap.
Colours shown_colours(Display* display, Window window, int width, int height) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::map<unsigned long, std::uint32_t> colour_of;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) colour_of[XGetPixel(image, x, y)] = 0;
  std::vector<XColor> asked;
  for (const auto& entry : colour_of) asked.push_back(XColor{entry.first, 0, 0, 0, 0, 0});
  XQueryColors(display, attributes.colormap, asked.data(), static_cast<int>(asked.size()));
  for (const XColor& c : asked)
    colour_of[c.pixel] = std::uint32_t{c.red} >> 8 << 16 | std::uint32_t{c.green} >> 8 << 8 |
                         std::uint32_t{c.blue} >> 8;
  Colours colours;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) colours.push_back(colour_of[XGetPixel(image, x, y)]);
  XDestroyImage(image);
  return colours;
}

// The same frame, shown by a run that stays: the not-available state of an empty pressure
// directory, which no tick changes.
Colours frame_shown_by_a_second_run(const std::string& psi_dir, int width, int height) {
  AppSession app({"--theme", "nord"}, psi_dir);
  if (!app.wait_for_window()) return {};
  Colours last;
  for (int i = 0; i < 20; ++i) {  // until two reads 100 ms apart agree
    Colours now = shown_colours(app.x().display(), app.window(), width, height);
    if (!now.empty() && now == last) break;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  app.close_window();
  const ProcessResult result = app.finish(10);
  EXPECT_FALSE(result.timed_out) << "the close request was not answered";
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return last;
}

int channel_distance(std::uint32_t a, std::uint32_t b) {
  int farthest = 0;
  for (int shift : {16, 8, 0})
    farthest = std::max(farthest, std::abs(static_cast<int>(a >> shift & 255) -
                                           static_cast<int>(b >> shift & 255)));
  return farthest;
}

}  // namespace

// A rounding apart at most (the server's colours are 16-bit per channel); at depth 24 exactly
// the server's colours, as the bytes have always been.
TEST(ScreenshotDepth, PngHoldsTheColoursTheServerShows) {
  std::string why;
  if (!psi_namespace_available(&why)) GTEST_SKIP() << why;
  PsiFixture no_pressure;
  const std::string dir = make_temp_dir("faults-depths");
  const std::string shot = dir + "/shot.png";
  for (int depth : {16, 8, 30, 24}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    PrivateXvfb server(depth);
    ASSERT_TRUE(server.ready()) << "Xvfb did not start";
    DisplayOverride use(server.display());
    ProcessSpec invocation;
    invocation.argv =
        with_psi_directory(no_pressure.path(), program({"--theme", "nord", "--screenshot", shot}));
    const ProcessResult result = run_process(invocation);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    int width = 0;
    int height = 0;
    Colours png;
    ASSERT_TRUE(read_png(shot, width, height, png));
    const Colours shown = frame_shown_by_a_second_run(no_pressure.path(), width, height);
    ASSERT_EQ(shown.size(), png.size());
    int farthest = 0;
    std::size_t first_off = 0;
    for (std::size_t i = 0; i < png.size(); ++i) {
      const int distance = channel_distance(png[i], shown[i]);
      if (distance > farthest) first_off = i;
      farthest = std::max(farthest, distance);
    }
    EXPECT_LE(farthest, depth == 24 ? 0 : 1)
        << "at (" << first_off % static_cast<std::size_t>(width) << ", "
        << first_off / static_cast<std::size_t>(width) << "): " << std::hex << png[first_off]
        << " in the PNG, " << shown[first_off] << " shown";
    // The nord background 2e3440, as near as 5 or 6 bits a channel come at depth 16.
    EXPECT_LE(channel_distance(png[0], 0x2e3440), depth == 16 ? 4 : 0) << std::hex << png[0];
    std::filesystem::remove(shot);
  }
  std::filesystem::remove_all(dir);
}
