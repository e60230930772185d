// SPDX-License-Identifier: MIT
// The window capture: reads the window back from the server, converts it to 8-bit RGB and
// hands a non-black capture to the PNG writer.
#include "frame/window_capture.h"

#include <X11/Xutil.h>

#include <chrono>
#include <thread>
#include <vector>

#include "frame/png_writer.h"

namespace {

constexpr int capture_attempts = 3;

// False when the server gives no image (window not viewable, not inside the screen, ...).
bool capture_rgb(Display* display, Window window, int width, int height,
                 std::vector<unsigned char>& rgb) {
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return false;
  rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  unsigned char* out = rgb.data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      *out++ = static_cast<unsigned char>((pixel >> 16) & 0xFF);
      *out++ = static_cast<unsigned char>((pixel >> 8) & 0xFF);
      *out++ = static_cast<unsigned char>(pixel & 0xFF);
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace

bool is_all_black(const unsigned char* rgb, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (rgb[i] != 0) return false;
  return true;
}

bool capture_window_png(Display* display, Window window, int fallback_width, int fallback_height,
                        const std::string& path, std::string& error_message) {
  int width = fallback_width;
  int height = fallback_height;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes)) {
    width = attributes.width;
    height = attributes.height;
  }
  std::vector<unsigned char> rgb;
  for (int attempt = 0; attempt < capture_attempts; ++attempt) {
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!capture_rgb(display, window, width, height, rgb)) {
      error_message = "XGetImage failed";
      return false;
    }
    if (!is_all_black(rgb.data(), rgb.size()))
      return write_png_rgb(path, width, height, rgb.data(), error_message);
  }
  error_message = "screenshot is solid black after retries";
  return false;
}
