/*
 * Decodes a picture file with SDL_image and converts it to one fixed pixel format.
 */
#include "launcher/gui/art_image.hpp"

#include <SDL_image.h>

#include <string>

namespace pallion::launcher::gui {

ui::Image load_art_image(const std::filesystem::path& path) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return nullptr;
  std::u8string name = path.u8string();
  SDL_Surface* loaded = IMG_Load(reinterpret_cast<const char*>(name.c_str()));
  if (!loaded) return nullptr;
  ui::Image image(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0));
  // The conversion makes a new surface, so the decoded one is freed here either way.
  SDL_FreeSurface(loaded);
  return image;
}

}  // namespace pallion::launcher::gui
