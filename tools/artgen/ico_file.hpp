#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>

// The Windows icon file: a directory of images, each stored as a PNG, which
// every Windows since Vista reads. The executable and the classic window use
// it; the launcher window takes the PNG icon from its art folder instead.
namespace pallion::artgen {

struct IconImage {
  int size;         // square, 1 to 256 pixels
  std::string png;  // the image's PNG bytes
};

void write_ico(const std::filesystem::path& path, const std::vector<IconImage>& images);

// The PNG bytes of an image.
std::string png_bytes(SDL_Surface* image);

}  // namespace pallion::artgen
