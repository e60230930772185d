// SPDX-License-Identifier: MIT
// Fuzzing the PNG writer: an image of a size and pixels taken from the input, encoded and
// decoded again by libpng, must come back pixel for pixel.
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/png_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int width = 1 + data[0] % 64;
  int height = 1 + data[1] % 64;
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = size > 2 ? data[2 + i % (size - 2)] : 0;

  std::vector<unsigned char> file = encode_png_rgb(width, height, rgb.data());
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) std::abort();
  if (static_cast<int>(image.width) != width || static_cast<int>(image.height) != height)
    std::abort();
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> decoded(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) std::abort();
  if (decoded != rgb) std::abort();
  return 0;
}
