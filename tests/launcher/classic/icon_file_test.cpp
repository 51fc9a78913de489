/*
 * Checks the search for the largest PNG inside an .ico and the path of the shipped icon. The field
 * and icon_file helpers assemble small icons byte by byte, so tests can then cut or alter them;
 * one test reads the real icon from the source tree.
 */
#include "launcher/classic/icon_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/test_files.hpp"

namespace pallion::launcher::classic {
namespace {

using testbench::read_file_text;

// A little-endian field of the given width.
std::string field(std::uint32_t value, int width) {
  // Writes the low byte first: 258 at width 2 gives the bytes 2 and 1.
  std::string out;
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// An .ico with one entry per image; width 0 means 256.
std::string icon_file(const std::vector<std::pair<int, std::string>>& images) {
  std::string header = field(0, 2) + field(1, 2) + field(images.size(), 2);
  std::string entries, data;
  // Image data starts after the 6-byte header and 16 bytes per entry, so with three images the
  // first lies at offset 54.
  std::size_t offset = 6 + 16 * images.size();
  for (const auto& [width, bytes] : images) {
    entries += field(width, 1) + field(width, 1) + field(0, 2) + field(1, 2) + field(32, 2) +
               field(bytes.size(), 4) + field(offset + data.size(), 4);
    data += bytes;
  }
  return header + entries + data;
}

const std::string PNG = "\x89PNG\r\n\x1a\n";

TEST(LargestPngInIco, PicksTheWidestPngEntry) {
  // The stored width 0 counts as 256 and beats 32; the 48 entry is passed over because its bytes
  // are no PNG.
  std::string ico = icon_file({{32, PNG + "small"}, {0, PNG + "large"}, {48, "(bitmap"}});
  EXPECT_EQ(largest_png_in_ico(ico), PNG + "large");
}

TEST(LargestPngInIco, RefusesWhatIsNoIconOrHoldsNoPng) {
  EXPECT_EQ(largest_png_in_ico(""), std::nullopt);
  EXPECT_EQ(largest_png_in_ico(PNG + "not an icon"), std::nullopt);
  EXPECT_EQ(largest_png_in_ico(icon_file({{48, "(bitmap only"}})), std::nullopt);
  // An entry whose bytes lie past the end, and a count larger than the table.
  std::string cut = icon_file({{0, PNG + "large"}});
  EXPECT_EQ(largest_png_in_ico(cut.substr(0, cut.size() - 3)), std::nullopt);
  std::string overcounted = cut;
  // Byte 4 is the low byte of the image count. Nine entries would need 150 bytes, more than the
  // file has, yet the one real entry must still be found.
  overcounted[4] = 9;
  EXPECT_EQ(largest_png_in_ico(overcounted), PNG + "large");
}

TEST(LargestPngInIco, FindsTheShippedIconsLargeImage) {
  std::string ico = read_file_text(PALLION_SOURCE_DIR "/packaging/OrvandelKorvane.ico");
  std::optional<std::string> png = largest_png_in_ico(ico);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(0, 8), PNG);
  // The PNG header's width field: 256 pixels.
  EXPECT_EQ(png->substr(16, 4), std::string("\0\0\x01\0", 4));
}

TEST(IconPath, IsInTheSourceTreesPackagingFolderInADevelopmentRun) {
  EXPECT_EQ(icon_path(), std::filesystem::canonical(PALLION_SOURCE_DIR "/src").parent_path() /
                             "packaging" / "OrvandelKorvane.ico");
}

}  // namespace
}  // namespace pallion::launcher::classic
