/*
 * Opens the borderless window at a size worked out from the display and gives it the icon from the
 * art folder. The art and manifest fields must be filled before open_window() runs, since the
 * icon's path comes from them.
 */
#include "launcher/gui/launcher.hpp"

#include "launcher/gui/art_image.hpp"
#include "launcher/gui/art_manifest.hpp"
#include "launcher/gui/window_size.hpp"

namespace pallion::launcher::gui {
namespace {

// Asks about display 0 only. Without the video subsystem or a readable mode it gives nothing, and
// window_size() receives that.
std::optional<WindowSize> display_size() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return std::nullopt;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return std::nullopt;
  return WindowSize{mode.w, mode.h};
}

// An icon that is missing or cannot be decoded leaves the system's default.
void set_icon(SDL_Window* window, const std::optional<std::filesystem::path>& path) {
  if (!path) return;
  if (ui::Image icon = load_art_image(*path)) SDL_SetWindowIcon(window, icon.get());
}

}  // namespace

SDL_Window* Launcher::open_window() {
  WindowSize size = window_size(display_size());
  SDL_Window* made =
      SDL_CreateWindow("Orvandel Korvane", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                       size.width, size.height, SDL_WINDOW_BORDERLESS);
  if (!made) throw std::runtime_error(std::string("the window cannot open: ") + SDL_GetError());
  set_icon(made, icon_path(art, manifest));
  return made;
}

}  // namespace pallion::launcher::gui
