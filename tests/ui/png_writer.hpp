#pragma once

#include <SDL.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A minimal PNG writer for test screenshots: 8-bit RGBA, no filtering, one
// IDAT chunk. SDL2 itself only writes BMP, and a PNG is what people open.
//
// Header-only because test programs are built from their *_test.cpp files
// alone. Any thread; it only reads the surface.
namespace pallion::ui::testing {

namespace png_detail {

inline void put_u32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

inline void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body.append(data);
  out.append(body);
  const auto crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

// Rows of R, G, B, A bytes, each after a filter byte of 0.
inline std::string raw_rows(const SDL_Surface* surface) {
  SDL_Surface* rgba =
      SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(surface), SDL_PIXELFORMAT_RGBA32, 0);
  if (rgba == nullptr) throw std::runtime_error(std::string("write_png: ") + SDL_GetError());
  std::string raw;
  raw.reserve(std::size_t(rgba->h) * (std::size_t(rgba->w) * 4 + 1));
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y) {
    raw.push_back('\0');
    raw.append(static_cast<const char*>(rgba->pixels) + std::ptrdiff_t(y) * rgba->pitch,
               std::size_t(rgba->w) * 4);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return raw;
}

}  // namespace png_detail

// Writes the surface as an RGBA PNG; a surface without alpha comes out opaque.
// Throws std::runtime_error when the file cannot be written.
inline void write_png(const SDL_Surface* surface, const std::filesystem::path& path) {
  using namespace png_detail;
  const std::string raw = raw_rows(surface);
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::runtime_error("write_png: compression failed");
  }
  packed.resize(packed_size);

  std::string header;
  put_u32(header, static_cast<std::uint32_t>(surface->w));
  put_u32(header, static_cast<std::uint32_t>(surface->h));
  header += std::string{8, 6, 0, 0, 0};  // 8 bits, RGBA, deflate, no filter, no interlace

  std::string file("\x89PNG\r\n\x1a\n", 8);
  put_chunk(file, "IHDR", header);
  put_chunk(file, "IDAT", packed);
  put_chunk(file, "IEND", "");

  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) throw std::runtime_error("write_png: cannot write " + path.string());
}

}  // namespace pallion::ui::testing
