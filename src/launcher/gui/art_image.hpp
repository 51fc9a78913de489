#pragma once

#include <filesystem>

#include "ui/image.hpp"

// Pictures of the art folder as the window draws them.
namespace pallion::launcher::gui {

// The image at path in the kit's ARGB8888 form; null when the file is
// missing or cannot be decoded, so a broken picture only removes itself.
// The name reaches SDL in UTF-8, which it expects on every system, so an art
// folder under a player's non-ASCII user name still loads.
ui::Image load_art_image(const std::filesystem::path& path);

}  // namespace pallion::launcher::gui
