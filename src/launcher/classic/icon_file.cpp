/*
 * Finds the window's icon file and picks the widest PNG image out of its bytes. The search walks
 * the entry table behind the header and checks each entry's bounds before touching its image, so
 * damaged input gives fewer candidates or none rather than a read outside the bytes.
 */
#include "launcher/classic/icon_file.hpp"

#include <cstdint>

#include "launcher/install_folder.hpp"

namespace pallion::launcher::classic {
namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";
constexpr std::size_t HEADER_SIZE = 6;
constexpr std::size_t ENTRY_SIZE = 16;

// The caller checks the bounds. The bytes 10 01 in hex read with width 2 give 0x0110, which is
// 272.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

// An entry's width byte of 0 stands for 256 pixels.
std::uint32_t entry_width(std::string_view ico, std::size_t entry) {
  std::uint32_t width = little_endian(ico, entry, 1);
  return width == 0 ? 256 : width;
}

}  // namespace

std::filesystem::path icon_path() {
  std::filesystem::path own = program_folder();
  std::filesystem::path data = packaged_run() ? own / "_launcher" : own.parent_path() / "packaging";
  return data / "OrvandelKorvane.ico";
}

std::optional<std::string> largest_png_in_ico(std::string_view ico) {
  if (ico.size() < HEADER_SIZE || little_endian(ico, 0, 2) != 0 || little_endian(ico, 2, 2) != 1)
    return std::nullopt;
  std::size_t count = little_endian(ico, 4, 2);
  std::optional<std::string> best;
  std::uint32_t best_width = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t entry = HEADER_SIZE + i * ENTRY_SIZE;
    // Later entries would lie further out still, so a count larger than the table ends the walk.
    if (entry + ENTRY_SIZE > ico.size()) break;
    // Two 32-bit values added in 64 bits cannot wrap, so a huge offset cannot pass the bounds test
    // below.
    std::uint64_t size = little_endian(ico, entry + 8, 4);
    std::uint64_t offset = little_endian(ico, entry + 12, 4);
    if (offset + size > ico.size()) continue;
    std::string_view image = ico.substr(offset, size);
    if (image.substr(0, PNG_SIGNATURE.size()) != PNG_SIGNATURE) continue;
    // Of two equally wide images the earlier one stays.
    if (entry_width(ico, entry) > best_width) {
      best_width = entry_width(ico, entry);
      best = std::string(image);
    }
  }
  return best;
}

}  // namespace pallion::launcher::classic
