// SPDX-License-Identifier: MIT
// A self-contained PNG writer: truecolour RGB, 8 bits, filter 0, stored deflate blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The finished (inverted) CRC-32 of the bytes. `crc` is the starting register: all ones for a
// fresh CRC; to continue a CRC over more bytes pass the bitwise NOT of the earlier result.
std::uint32_t png_crc32(const unsigned char* bytes, std::size_t length,
                        std::uint32_t crc = 0xFFFFFFFFu);
std::uint32_t adler32(const unsigned char* bytes, std::size_t length);

// The complete file as bytes, for a buffer of width x height x 3 bytes. Empty when the size
// is below 1 x 1 or the buffer is missing.
std::vector<unsigned char> encode_png_rgb(int width, int height, const unsigned char* rgb);

// False when a write failed.
bool write_png_chunk(std::FILE* stream, const char type[4], const std::vector<unsigned char>& data);

// False with "cannot write screenshot " + path when the file cannot be created, with ": " and
// the system's reason when a write, the close or the rename into place fails (no file is left
// behind then), and (without creating anything) when the size is below 1 x 1 or the buffer is
// missing. The image is written beside the path and renamed over it.
bool write_png_rgb(const std::string& path, int width, int height, const unsigned char* rgb,
                   std::string& error_message);
