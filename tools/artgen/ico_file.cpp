#include "ico_file.hpp"

#include <SDL_image.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace pallion::artgen {
namespace {

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

std::string png_bytes(SDL_Surface* image) {
  // A PNG never exceeds the raw pixels by more than its headers and the
  // deflate blocks' small overhead, so a fixed buffer of that size suffices.
  std::vector<char> buffer(static_cast<std::size_t>(image->w) * image->h * 4 + 4096);
  SDL_RWops* out = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  if (!out || IMG_SavePNG_RW(image, out, 0) != 0) {
    if (out) SDL_RWclose(out);
    throw std::runtime_error(std::string("cannot encode an icon image: ") + IMG_GetError());
  }
  Sint64 length = SDL_RWtell(out);
  SDL_RWclose(out);
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

void write_ico(const std::filesystem::path& path, const std::vector<IconImage>& images) {
  std::string out;
  put16(out, 0);  // reserved
  put16(out, 1);  // an icon, not a cursor
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const IconImage& image : images) {
    out.push_back(static_cast<char>(image.size >= 256 ? 0 : image.size));  // 0 means 256
    out.push_back(static_cast<char>(image.size >= 256 ? 0 : image.size));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // colour planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(image.png.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(image.png.size());
  }
  for (const IconImage& image : images) out += image.png;
  std::ofstream file(path, std::ios::binary);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace pallion::artgen
