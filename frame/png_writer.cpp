// SPDX-License-Identifier: MIT
// PNG encoding without a compression library: the image rows go into one IDAT chunk as a
// zlib stream of stored deflate blocks.
#include "frame/png_writer.h"

#include <algorithm>
#include <cerrno>

#include "frame/csv_logger.h"
#include "frame/file_replacement.h"

namespace {

// Turns packed RGB bytes into a PNG, in memory or in a file. Both routes share the same steps:
// each row gets a filter byte, the rows are wrapped in an uncompressed zlib stream, and that
// stream becomes the single IDAT chunk between IHDR and IEND. They differ only at the end, where
// chunks go to a byte vector or to a stdio stream. The public entry points check size and buffer
// first, and the helpers rely on that.
constexpr unsigned char png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The most a stored block can hold, because its length field has 16 bits.
constexpr std::size_t stored_block_limit = 65535;
constexpr std::uint32_t adler_modulus = 65521;

using Bytes = std::vector<unsigned char>;

void put_u32_be(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xFF);
}

void put_u16_le(Bytes& out, std::uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

std::uint32_t chunk_crc(const char type[4], const Bytes& data) {
  // The CRC covers type and data but not the length. png_crc32 returns the inverted register, so
  // the second call inverts it back to continue over the data.
  std::uint32_t crc = png_crc32(reinterpret_cast<const unsigned char*>(type), 4);
  return png_crc32(data.data(), data.size(), ~crc);
}

void append_chunk(Bytes& out, const char type[4], const Bytes& data) {
  // Counts the data alone, so an empty IEND has length 0 but takes 12 bytes in the file.
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_u32_be(out, chunk_crc(type, data));
}

Bytes ihdr_data(int width, int height) {
  Bytes data;
  put_u32_be(data, static_cast<std::uint32_t>(width));
  put_u32_be(data, static_cast<std::uint32_t>(height));
  // bit depth 8, colour type 2 (RGB), compression 0, filter 0, interlace 0
  data.insert(data.end(), {8, 2, 0, 0, 0});
  return data;
}

// Each row is one filter-type byte 0 followed by the row's RGB bytes unchanged.
Bytes raw_image_data(int width, int height, const unsigned char* rgb) {
  // Widened before multiplying, so that a large image does not overflow int.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  Bytes raw;
  raw.reserve(static_cast<std::size_t>(height) * (row_bytes + 1));
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = rgb + static_cast<std::size_t>(y) * row_bytes;
    raw.push_back(0);
    raw.insert(raw.end(), row, row + row_bytes);
  }
  return raw;
}

// Each block costs 5 header bytes. For 70000 raw bytes there are two blocks, 65535 and 4465, and
// the stream is 70000 + 2 * 5 + 6 = 70016 bytes, the 6 being the zlib header and the checksum.
Bytes zlib_stored_stream(const Bytes& raw) {
  Bytes stream = {0x78, 0x01};
  stream.reserve(raw.size() + (raw.size() / stored_block_limit + 1) * 5 + 6);
  std::size_t offset = 0;
  // The body runs at least once, so even empty input would get the final block a deflate stream
  // must have.
  do {
    std::size_t length = std::min(stored_block_limit, raw.size() - offset);
    bool last = offset + length == raw.size();
    stream.push_back(last ? 0x01 : 0x00);
    put_u16_le(stream, static_cast<std::uint32_t>(length));
    // The format wants the length's complement after it: 14 is 0x000E, followed by 0xFFF1.
    put_u16_le(stream, static_cast<std::uint32_t>(~length & 0xFFFF));
    const unsigned char* block = raw.data() + offset;
    stream.insert(stream.end(), block, block + length);
    offset += length;
  } while (offset < raw.size());
  // Taken over the raw bytes, not the block headers, and stored big-endian, unlike the block
  // lengths.
  put_u32_be(stream, adler32(raw.data(), raw.size()));
  return stream;
}

Bytes idat_data(int width, int height, const unsigned char* rgb) {
  return zlib_stored_stream(raw_image_data(width, height, rgb));
}

bool image_is_valid(int width, int height, const unsigned char* rgb) {
  return width >= 1 && height >= 1 && rgb != nullptr;
}

std::string image_problem(int width, int height) {
  if (width < 1 || height < 1) {
    return "invalid size " + std::to_string(width) + "x" + std::to_string(height);
  }
  // Called only after image_is_valid has failed, so a good size leaves the null buffer as the
  // cause.
  return "no pixel data";
}

}  // namespace

std::uint32_t png_crc32(const unsigned char* bytes, std::size_t length, std::uint32_t crc) {
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    // Works from the lowest bit up, as the reflected polynomial requires.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

std::uint32_t adler32(const unsigned char* bytes, std::size_t length) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // Reducing at every step keeps both sums below 65521, so the combined result fits 32 bits. The
    // single byte 97 gives a = b = 98, hence 0x00620062.
    a = (a + bytes[i]) % adler_modulus;
    b = (b + a) % adler_modulus;
  }
  return b * 65536 + a;
}

std::vector<unsigned char> encode_png_rgb(int width, int height, const unsigned char* rgb) {
  if (!image_is_valid(width, height, rgb)) return {};
  Bytes file(png_signature, png_signature + sizeof png_signature);
  append_chunk(file, "IHDR", ihdr_data(width, height));
  append_chunk(file, "IDAT", idat_data(width, height, rgb));
  append_chunk(file, "IEND", {});
  return file;
}

bool write_png_chunk(std::FILE* stream, const char type[4],
                     const std::vector<unsigned char>& data) {
  Bytes length;
  put_u32_be(length, static_cast<std::uint32_t>(data.size()));
  Bytes crc;
  put_u32_be(crc, chunk_crc(type, data));
  // Same layout as append_chunk. The chain stops at the first short write, which leaves errno for
  // write_png_stream to read.
  return std::fwrite(length.data(), 1, length.size(), stream) == length.size() &&
         std::fwrite(type, 1, 4, stream) == 4 &&
         (data.empty() || std::fwrite(data.data(), 1, data.size(), stream) == data.size()) &&
         std::fwrite(crc.data(), 1, crc.size(), stream) == crc.size();
}

// 0 when every byte went out, else the errno of the first write that failed.
static int write_png_stream(std::FILE* file, int width, int height, const unsigned char* rgb) {
  const bool written =
      std::fwrite(png_signature, 1, sizeof png_signature, file) == sizeof png_signature &&
      write_png_chunk(file, "IHDR", ihdr_data(width, height)) &&
      write_png_chunk(file, "IDAT", idat_data(width, height, rgb)) &&
      write_png_chunk(file, "IEND", {});
  return written ? 0 : errno;
}

bool write_png_rgb(const std::string& path, int width, int height, const unsigned char* rgb,
                   std::string& error_message) {
  if (!image_is_valid(width, height, rgb)) {
    error_message = "cannot write screenshot " + path + ": " + image_problem(width, height);
    return false;
  }
  // Must precede begin_replacement, which creates its new file in the same folder.
  make_parent_directories(path);
  FileReplacement replacement;
  if (!begin_replacement(path, replacement)) {
    error_message = "cannot write screenshot " + path;
    return false;
  }
  std::string reason;
  // Needed even after a failed write, since this call closes the stream and removes the temporary
  // file. It also catches errors in buffered bytes that surface only at the close.
  if (finish_replacement(replacement, write_png_stream(replacement.stream, width, height, rgb),
                         reason))
    return true;
  error_message = "cannot write screenshot " + path + ": " + reason;
  return false;
}
