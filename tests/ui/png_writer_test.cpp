/*
 * Writes small images with write_png, reads the files back and compares them byte for byte.
 * file_content loads a file, read_chunks splits it and checks the CRCs, and inflated unpacks the
 * pixel rows. The tests compare those rows with bytes written out by hand, so the row layout and
 * channel order are fixed here.
 */
#include "ui/png_writer.hpp"

#include <gtest/gtest.h>

#include <iterator>

#include "ui/shapes.hpp"
#include "ui/surface_helpers.hpp"

namespace pallion::ui::testing {
namespace {

// PNG integers are big-endian. Each char goes through uint8_t first: where char is signed, a byte
// such as 0xff would otherwise widen to a negative number and spill into the higher bits.
std::uint32_t read_u32(const std::string& s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) |
         (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

struct Chunk {
  std::string type;
  std::string data;
};

// Splits a PNG into its chunks, checking each CRC on the way.
std::vector<Chunk> read_chunks(const std::string& file) {
  EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::vector<Chunk> chunks;
  // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each, with no data.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = read_u32(file, at);
    // The CRC covers type and data but not the length. For an IHDR of 13 bytes at 8, body is the
    // 17 bytes from 12, the CRC sits at 29 and the next chunk starts at 33.
    const std::string body = file.substr(at + 4, 4 + length);
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    EXPECT_EQ(read_u32(file, at + 8 + length), crc) << body.substr(0, 4);
    chunks.push_back({body.substr(0, 4), body.substr(4)});
    at += 12 + length;
  }
  return chunks;
}

std::string inflated(const std::string& data, std::size_t size) {
  std::string out(size, '\0');
  uLongf out_size = size;
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &out_size,
                       reinterpret_cast<const Bytef*>(data.data()), uLong(data.size())),
            Z_OK);
  // Shrinks to what was really unpacked, so rows that come out too short fail the caller's
  // comparison.
  out.resize(out_size);
  return out;
}

std::string file_content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WritePng, WritesEveryPixelAsRgba) {
  Image image = make_image(3, 2);
  fill_rounded_rect(image.get(), {0, 0, 1, 1}, 0, {255, 0, 0, 255});
  fill_rounded_rect(image.get(), {2, 1, 1, 1}, 0, {10, 20, 30, 40});
  const auto path = std::filesystem::path(PALLION_BINARY_DIR) / "png_writer_test" / "small.png";
  write_png(image.get(), path);

  const std::vector<Chunk> chunks = read_chunks(file_content(path));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(read_u32(chunks[0].data, 0), 3u);
  EXPECT_EQ(read_u32(chunks[0].data, 4), 2u);
  // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter methods
  // and no interlacing.
  EXPECT_EQ(chunks[0].data.substr(8), std::string({8, 6, 0, 0, 0}));
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  // Each row is a filter byte and 3 × 4 colour bytes, 13 in all.
  const std::string rows = inflated(chunks[1].data, 2 * 13);
  // The lengths are explicit because a literal with zero bytes would otherwise end at the first
  // one. Pixels not drawn on are expected as four zeros.
  const std::string expected = std::string("\0\xff\0\0\xff", 5) + std::string(8, '\0') +
                               std::string(9, '\0') + std::string("\x0a\x14\x1e\x28", 4);
  EXPECT_EQ(rows, expected);
}

TEST(WritePng, WindowSurfaceComesOutOpaque) {
  const Image window = window_like_canvas(2, 1, {1, 2, 3, 255});
  const auto path = std::filesystem::path(PALLION_BINARY_DIR) / "png_writer_test" / "window.png";
  write_png(window.get(), path);
  const std::vector<Chunk> chunks = read_chunks(file_content(path));
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(inflated(chunks[1].data, 9), std::string("\0\x01\x02\x03\xff\x01\x02\x03\xff", 9));
}

TEST(WritePng, UnwritablePathThrows) {
  const Image image = make_image(1, 1);
  EXPECT_THROW(write_png(image.get(), "/proc/no-such-place/x.png"), std::exception);
}

}  // namespace
}  // namespace pallion::ui::testing
