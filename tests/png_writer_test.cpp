// SPDX-License-Identifier: MIT
// The PNG writer: exact bytes of a tiny file, the stored-block layout, and libpng as an
// independent reader of what we write.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/png_writer.h"
#include "tests/support/psi_namespace.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Pixel p gets the channels 22p, 22p + 7 and 22p + 14 modulo 256, so pixel 0 is 0, 7, 14 and pixel
// 1 is 22, 29, 36. Swapped channels or shifted pixels therefore show up in a comparison.
Bytes test_pattern(int width, int height) {
  Bytes rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 + i / 3);
  return rgb;
}

// Gives an empty vector when the file cannot be opened, so callers compare contents or size to
// notice a missing file.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PNG integers are big-endian. Each byte is widened before its shift, because a plain byte would
// become a signed int and << 24 could reach the sign bit. The caller must make sure that four
// bytes exist at the offset.
std::uint32_t be32(const Bytes& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

struct StoredBlock {
  unsigned char header;
  std::size_t length;
};

// The stored blocks of the single IDAT chunk, which follows the 8-byte signature and IHDR.
std::vector<StoredBlock> stored_blocks(const Bytes& file) {
  // Offset of the chunk's length field: 25 is the IHDR chunk with its 13 data bytes and 12 bytes
  // of length, type and CRC.
  const std::size_t idat = 8 + 25;
  const std::size_t end = idat + 8 + be32(file, idat);
  std::vector<StoredBlock> blocks;
  // Skips the chunk's length and type (8 bytes) and the two-byte zlib header to reach the first
  // block.
  std::size_t at = idat + 8 + 2;
  // The last four bytes of the data are the Adler-32, so the walk stops when no more than those
  // remain.
  while (at + 4 < end) {
    // Deflate stores the length low byte first, unlike the PNG fields, and follows it with its
    // one's complement, so the XOR of the two has all 16 bits set.
    std::size_t length = std::size_t{file[at + 1]} | std::size_t{file[at + 2]} << 8;
    std::size_t nlength = std::size_t{file[at + 3]} | std::size_t{file[at + 4]} << 8;
    EXPECT_EQ(length ^ nlength, 0xFFFFu);
    blocks.push_back({file[at], length});
    at += 5 + length;
  }
  EXPECT_EQ(at + 4, end) << "Adler-32 trailer closes the IDAT data";
  return blocks;
}

// Every test gets its own fixture object and directory, and TearDown also runs after a failed
// ASSERT, so files do not leak from one test into the next.
class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("png_writer"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST(PngEncoding, OneRedPixelIsTheExpected72Bytes) {
  const unsigned char red[] = {255, 0, 0};
  const Bytes expected = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,                          // signature
      0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01,  // IHDR
      0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE,
      0x00, 0x00, 0x00, 0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01,  // IDAT, zlib header
      0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0xFF, 0x00, 0x00,        // one final stored block
      0x03, 0x01, 0x01, 0x00, 0x8D, 0x1D, 0xE5, 0x82,              // Adler-32, CRC
      0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,  // IEND
  };
  EXPECT_EQ(encode_png_rgb(1, 1, red), expected);
}

TEST(PngEncoding, ChecksumsMatchKnownValues) {
  const unsigned char text[] = "123456789";
  EXPECT_EQ(png_crc32(text, 9), 0xCBF43926u);
  // The third argument is the running register before the final inversion. Inverting the CRC of
  // "1234" recovers it, and going on with "56789" must equal the CRC of the whole text.
  EXPECT_EQ(png_crc32(text + 4, 5, ~png_crc32(text, 4)), 0xCBF43926u);
  EXPECT_EQ(adler32(reinterpret_cast<const unsigned char*>("Wikipedia"), 9), 0x11E60398u);
  EXPECT_EQ(adler32(nullptr, 0), 1u);
}

TEST(PngEncoding, StoredBlocksCutAt65535Bytes) {
  struct Case {
    int width, height;
    std::size_t raw_size, block_count, last_length;
  };
  // The raw size is height * (3 * width + 1), as each row starts with a filter byte: 85x256 gives
  // 256 * 256 = 65536, one byte more than a block can hold, hence a second block of length 1.
  const Case cases[] = {
      {1, 1, 4, 1, 4},
      {428, 51, 65535, 1, 65535},  // exactly one full block, no empty block after it
      {85, 256, 65536, 2, 1},
      {960, 680, 1959080, 30, 58565},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Bytes file = encode_png_rgb(c.width, c.height, test_pattern(c.width, c.height).data());
    // Each block adds 5 header bytes. The other 63 are the signature (8), IHDR (25), IDAT framing
    // (12), zlib header (2), Adler-32 (4) and IEND (12).
    EXPECT_EQ(file.size(), c.raw_size + 5 * c.block_count + 63);
    const std::vector<StoredBlock> blocks = stored_blocks(file);
    // Must be fatal, since back() below needs at least one block.
    ASSERT_EQ(blocks.size(), c.block_count);
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].header, 0x00);
      EXPECT_EQ(blocks[i].length, 65535u);
    }
    EXPECT_EQ(blocks.back().header, 0x01);
    EXPECT_EQ(blocks.back().length, c.last_length);
  }
}

TEST(PngEncoding, InvalidImageGivesNoBytes) {
  const unsigned char pixel[] = {1, 2, 3};
  EXPECT_TRUE(encode_png_rgb(0, 1, pixel).empty());
  EXPECT_TRUE(encode_png_rgb(1, -5, pixel).empty());
  EXPECT_TRUE(encode_png_rgb(1, 1, nullptr).empty());
}

TEST_F(PngWriterTest, LibpngDecodesWhatWasWritten) {
  // The sizes cover one, two and thirty stored blocks. All go to the same path, so from the second
  // on an existing file is replaced.
  const int sizes[][2] = {{1, 1}, {3, 2}, {85, 256}, {960, 680}};
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1];
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    const Bytes rgb = test_pattern(width, height);
    const std::string path = dir_ + "/shot.png";
    std::string error;
    ASSERT_TRUE(write_png_rgb(path, width, height, rgb.data(), error)) << error;
    EXPECT_EQ(read_file(path), encode_png_rgb(width, height, rgb.data()));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(height));
    // Set after the header is read, because that call fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which depends on it.
    image.format = PNG_FORMAT_RGB;
    Bytes decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr))
        << image.message;
    EXPECT_EQ(decoded, rgb);
  }
}

TEST_F(PngWriterTest, MissingParentDirectoriesAreCreated) {
  const unsigned char pixel[] = {0, 0, 255};
  const std::string path = dir_ + "/a/b/shot.png";
  std::string error;
  ASSERT_TRUE(write_png_rgb(path, 1, 1, pixel, error)) << error;
  EXPECT_EQ(read_file(path).size(), 72u);
}

TEST_F(PngWriterTest, UncreatableFileIsReportedWithItsPath) {
  // A regular file stands where a directory is needed, which fails even for root, unlike a
  // directory without write permission.
  const std::string blocker = dir_ + "/plain-file";
  std::fclose(std::fopen(blocker.c_str(), "w"));
  const std::string path = blocker + "/shot.png";
  const unsigned char pixel[] = {0, 0, 0};
  std::string error;
  EXPECT_FALSE(write_png_rgb(path, 1, 1, pixel, error));
  EXPECT_EQ(error, "cannot write screenshot " + path);
}

// Directory order is unspecified, so comparing the result directly suits only folders expected to
// hold a single entry.
std::vector<std::string> folder_entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  return names;
}

// A write that fails part way is an error with its reason, and the file that was there before
// stays as it was, with no partial file beside it.
TEST_F(PngWriterTest, FailedWriteLeavesNoPartialFile) {
  const std::string path = dir_ + "/shot.png";
  const std::string earlier = "the earlier screenshot";
  std::ofstream(path) << earlier;
  const Bytes rgb = test_pattern(100, 100);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with EFBIG, the source of "File too large".
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // The image needs 100 * 301 + 5 + 63 = 30168 bytes, well over 4096. Only the soft limit is
  // lowered, so it can be raised again without privileges.
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string error;
  const bool written = write_png_rgb(path, 100, 100, rgb.data(), error);
  // Limit and handler are restored before any check, as both apply to the whole process and would
  // affect later tests and report files.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, "cannot write screenshot " + path + ": File too large");
  EXPECT_EQ(read_file(path), Bytes(earlier.begin(), earlier.end()));
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"shot.png"});
}

TEST_F(PngWriterTest, FullDeviceIsAnErrorWithItsReason) {
  const unsigned char pixel[] = {1, 2, 3};
  std::string error;
  // /dev/full can be opened, but every write to it fails with ENOSPC, so this reaches the error
  // path after a successful open.
  EXPECT_FALSE(write_png_rgb("/dev/full", 1, 1, pixel, error));
  EXPECT_EQ(error, "cannot write screenshot /dev/full: No space left on device");
}

// A symlink at the path is replaced by the image; what it pointed at is left alone.
TEST_F(PngWriterTest, SymlinkIsReplacedNotFollowed) {
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep";
  const std::string path = dir_ + "/shot.png";
  std::filesystem::create_symlink(victim, path);
  const unsigned char pixel[] = {1, 2, 3};
  std::string error;
  ASSERT_TRUE(write_png_rgb(path, 1, 1, pixel, error)) << error;
  // Reading through a link would give the same bytes, so only this check tells a replaced link
  // from a followed one.
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read_file(path), encode_png_rgb(1, 1, pixel));
  EXPECT_EQ(read_file(victim), Bytes({'k', 'e', 'e', 'p'}));
}

TEST_F(PngWriterTest, ReplacedFileKeepsItsPermissions) {
  const std::string path = dir_ + "/shot.png";
  std::ofstream(path) << "old";
  // Mode 0600 is set explicitly so that it differs from the 0644 a new file gets under the common
  // umask 022.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const unsigned char pixel[] = {1, 2, 3};
  std::string error;
  ASSERT_TRUE(write_png_rgb(path, 1, 1, pixel, error)) << error;
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"shot.png"});
}

TEST_F(PngWriterTest, InvalidImageIsRefusedWithoutCreatingAFile) {
  const unsigned char pixel[] = {0, 0, 0};
  const std::string path = dir_ + "/sub/shot.png";
  std::string error;
  EXPECT_FALSE(write_png_rgb(path, 0, 0, pixel, error));
  EXPECT_EQ(error, "cannot write screenshot " + path + ": invalid size 0x0");
  EXPECT_FALSE(write_png_rgb(path, 2, 2, nullptr, error));
  EXPECT_EQ(error, "cannot write screenshot " + path + ": no pixel data");
  // Valid writes create missing parents, so the absent folder shows that size and pixels are
  // checked before anything touches the disk.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/sub"));
}

}  // namespace
