// SPDX-License-Identifier: MIT
// The window capture: reads the window back from the server, converts it to 8-bit RGB through
// its visual (the channel masks, or the colormap's entries) and hands a non-black capture to
// the PNG writer.
#include "frame/window_capture.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "frame/pixel_masks.h"
#include "frame/png_writer.h"
#include "toolkit/x_errors.h"

namespace {

constexpr int capture_attempts = 3;
const char* const cannot_convert = "cannot convert the window's pixels: ";

// What turns the window's pixel values into colours: masks for TrueColor and DirectColor, the
// colormap for the other classes.
struct PixelConversion {
  bool by_masks = true;
  PixelMasks masks;
  Colormap colormap = 0;
  int map_entries = 0;
};

struct CaptureTarget {
  int width = 0;
  int height = 0;
  Visual* visual = nullptr;
  Colormap colormap = 0;
};

// The window's size, visual and colormap; the fallback size and the screen's defaults when the
// window cannot be asked (the capture then fails in XGetImage anyway).
CaptureTarget capture_target(Display* display, Window window, int fallback_width,
                             int fallback_height) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes))
    return CaptureTarget{attributes.width, attributes.height, attributes.visual,
                         attributes.colormap};
  const int screen = DefaultScreen(display);
  return CaptureTarget{fallback_width, fallback_height, DefaultVisual(display, screen),
                       DefaultColormap(display, screen)};
}

bool conversion_for(const CaptureTarget& target, PixelConversion& conversion,
                    std::string& error_message) {
  const Visual& visual = *target.visual;
  switch (visual.c_class) {
    case TrueColor:
    case DirectColor:
      if (pixel_masks(visual.red_mask, visual.green_mask, visual.blue_mask, conversion.masks))
        return true;
      error_message = std::string(cannot_convert) + "the visual's colour masks are not usable";
      return false;
    case PseudoColor:
    case StaticColor:
    case GrayScale:
    case StaticGray:
      conversion.by_masks = false;
      conversion.colormap = target.colormap;
      conversion.map_entries = visual.map_entries;
      return true;
    default:
      error_message =
          std::string(cannot_convert) + "unknown visual class " + std::to_string(visual.c_class);
      return false;
  }
}

// The colour of every pixel value the image holds, asked of the server once per value.
bool query_colormap(Display* display, XImage* image, const PixelConversion& conversion,
                    std::vector<std::uint32_t>& colours, std::string& error_message) {
  const auto entries = static_cast<unsigned long>(conversion.map_entries);
  std::vector<bool> present(entries, false);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      if (pixel >= entries) {
        error_message = std::string(cannot_convert) + "pixel value " + std::to_string(pixel) +
                        " lies beyond the colormap's " + std::to_string(entries) + " entries";
        return false;
      }
      present[pixel] = true;
    }
  }
  std::vector<XColor> asked;
  for (unsigned long pixel = 0; pixel < entries; ++pixel)
    if (present[pixel]) asked.push_back(XColor{pixel, 0, 0, 0, 0, 0});
  const unsigned long errors_before = x_error_count();
  XQueryColors(display, conversion.colormap, asked.data(), static_cast<int>(asked.size()));
  XSync(display, False);
  if (x_error_count() != errors_before) {
    error_message = std::string(cannot_convert) + "the colormap cannot be read";
    return false;
  }
  colours.assign(entries, 0);
  for (const XColor& colour : asked)
    colours[colour.pixel] = rgb_of_color16(colour.red, colour.green, colour.blue);
  return true;
}

void put_rgb(unsigned char*& out, std::uint32_t rgb) {
  *out++ = static_cast<unsigned char>(rgb >> 16 & 0xFF);
  *out++ = static_cast<unsigned char>(rgb >> 8 & 0xFF);
  *out++ = static_cast<unsigned char>(rgb & 0xFF);
}

bool convert_image(Display* display, XImage* image, const PixelConversion& conversion,
                   std::vector<unsigned char>& rgb, std::string& error_message) {
  std::vector<std::uint32_t> colours;
  if (!conversion.by_masks && !query_colormap(display, image, conversion, colours, error_message))
    return false;
  rgb.assign(static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 3,
             0);
  unsigned char* out = rgb.data();
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      put_rgb(out, conversion.by_masks ? rgb_of_pixel(conversion.masks, pixel) : colours[pixel]);
    }
  }
  return true;
}

// False with the message when the server gives no image (window not viewable, not inside the
// screen, ...) or its pixels cannot be converted.
bool capture_rgb(Display* display, Window window, const CaptureTarget& target,
                 const PixelConversion& conversion, std::vector<unsigned char>& rgb,
                 std::string& error_message) {
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(target.width),
                            static_cast<unsigned>(target.height), AllPlanes, ZPixmap);
  if (!image) {
    error_message = "XGetImage failed";
    return false;
  }
  const bool converted = convert_image(display, image, conversion, rgb, error_message);
  XDestroyImage(image);
  return converted;
}

}  // namespace

bool is_all_black(const unsigned char* rgb, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (rgb[i] != 0) return false;
  return true;
}

bool capture_window_png(Display* display, Window window, int fallback_width, int fallback_height,
                        const std::string& path, std::string& error_message) {
  const CaptureTarget target = capture_target(display, window, fallback_width, fallback_height);
  PixelConversion conversion;
  if (!conversion_for(target, conversion, error_message)) return false;
  std::vector<unsigned char> rgb;
  for (int attempt = 0; attempt < capture_attempts; ++attempt) {
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!capture_rgb(display, window, target, conversion, rgb, error_message)) return false;
    if (!is_all_black(rgb.data(), rgb.size()))
      return write_png_rgb(path, target.width, target.height, rgb.data(), error_message);
  }
  error_message = "screenshot is solid black after retries";
  return false;
}
