// SPDX-License-Identifier: MIT
// Pixel layouts of the root visual and the images the compositing reads and writes.
#include "toolkit/pixel_codec.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/sizes.h"

namespace {

// Looks at which byte of a 32-bit 1 comes first in memory; plain image words need the host and the
// image to agree on that order.
bool host_is_lsb_first() {
  const std::uint32_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

}  // namespace

bool visual_supports_aa(Display* display) {
  int screen = DefaultScreen(display);
  return DefaultVisual(display, screen)->c_class == TrueColor &&
         DefaultDepth(display, screen) >= 24;
}

// A size recorded in the pass saves a round trip, since XGetGeometry waits for the server's reply.
// On failure width and height are left untouched.
bool target_size(const DrawPass& pass, int& width, int& height) {
  if (pass.target_width > 0 && pass.target_height > 0) {
    width = pass.target_width;
    height = pass.target_height;
    return true;
  }
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int w = 0;
  unsigned int h = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  if (!XGetGeometry(pass.display, pass.target, &root, &x, &y, &w, &h, &border, &depth))
    return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Finds each channel's lowest set bit and its largest value: a mask of 0xf800 gives shift 11 and
// max 31.
ChannelCodec codec_for(const Visual* visual) {
  ChannelCodec codec{{visual->red_mask, visual->green_mask, visual->blue_mask}, {}, {}};
  for (int k = 0; k < 3; ++k) {
    unsigned long m = codec.mask[k];
    int s = 0;
    // The zero test ends the loop for an empty mask, which would otherwise shift forever.
    while (m != 0 && (m & 1) == 0) {
      m >>= 1;
      ++s;
    }
    codec.shift[k] = s;
    // An empty mask gets 1 because decode_pixel divides by max.
    codec.max[k] = m == 0 ? 1 : m;
  }
  return codec;
}

// Scales each channel to 0..255, adding half the divisor to round to nearest: 16 of 31 becomes
// (4080 + 15) / 31 = 132. The shifts 16, 8 and 0 place red, green and blue.
std::uint32_t decode_pixel(const ChannelCodec& c, unsigned long pixel) {
  std::uint32_t rgb = 0;
  for (int k = 0; k < 3; ++k) {
    unsigned long v = (pixel & c.mask[k]) >> c.shift[k];
    rgb |= static_cast<std::uint32_t>((v * 255 + c.max[k] / 2) / c.max[k]) << (16 - 8 * k);
  }
  return rgb;
}

// The reverse scaling, also rounded to nearest, so 132 with max 31 gives (4092 + 127) / 255 = 16
// again.
unsigned long encode_pixel(const ChannelCodec& c, std::uint32_t rgb) {
  unsigned long pixel = 0;
  for (int k = 0; k < 3; ++k) {
    unsigned long v = (rgb >> (16 - 8 * k)) & 255u;
    pixel |= ((v * c.max[k] + 127) / 255) << c.shift[k];
  }
  return pixel;
}

// Every condition must hold before words may be copied whole; otherwise callers go through
// XPutPixel, which handles the image's own depth and byte order.
bool is_plain_rgb_layout(const XImage* image, const Visual* visual) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && host_is_lsb_first() &&
         visual->red_mask == 0xff0000 && visual->green_mask == 0x00ff00 &&
         visual->blue_mask == 0x0000ff;
}

bool put_rgb_pixels(const DrawPass& pass, const std::uint32_t* pixels, int x, int y, int width,
                    int height) {
  Display* display = pass.display;
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  // Created without data so that Xlib works out bytes_per_line first; the buffer is sized from it.
  XImage* image =
      XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                   0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (!image) return false;
  std::vector<char> buffer(pixel_count(image->bytes_per_line, height));
  image->data = buffer.data();
  bool plain = is_plain_rgb_layout(image, visual);
  ChannelCodec codec = codec_for(visual);
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* src = pixels + pixel_index(0, row, width);
    if (plain) {
      std::memcpy(image->data + row * image->bytes_per_line, src, std::size_t(width) * 4);
      continue;
    }
    for (int col = 0; col < width; ++col) XPutPixel(image, col, row, encode_pixel(codec, src[col]));
  }
  XPutImage(display, pass.target, pass.gc, image, 0, 0, x, y, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  // XDestroyImage would free the data pointer, but the vector owns this buffer, so it is detached
  // first. XPutImage has already copied the pixels out.
  image->data = nullptr;
  XDestroyImage(image);
  return true;
}

// The pixel is already in the visual's layout and is stored without encoding. The caller owns the
// image and releases it with XDestroyImage.
XImage* image_of_pixel(Display* display, const Rect& r, unsigned long pixel) {
  int screen = DefaultScreen(display);
  const int w = r.width();
  const int h = r.height();
  XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                               static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                               nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!image) return nullptr;
  // Allocated with malloc because XDestroyImage releases the data with free.
  image->data = static_cast<char*>(std::malloc(pixel_count(image->bytes_per_line, h)));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  if (is_plain_rgb_layout(image, DefaultVisual(display, screen))) {
    for (int row = 0; row < h; ++row) {
      auto* words = reinterpret_cast<std::uint32_t*>(image->data + row * image->bytes_per_line);
      std::fill(words, words + w, static_cast<std::uint32_t>(pixel));
    }
    return image;
  }
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) XPutPixel(image, col, row, pixel);
  return image;
}
