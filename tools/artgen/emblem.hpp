#pragma once

#include <filesystem>

#include "ui/image.hpp"

// The game's name plate and its emblem: the logo drawn at the window's top
// left, and the icon of the window and of the executable.
namespace pallion::artgen {

// The title in gold letters with a dark rim and a soft glow, on transparency.
ui::Image paint_logo(const std::filesystem::path& font, int width, int height);

// A round navy seal with a gold ring and a compass star, on transparency.
ui::Image paint_icon(int size);

}  // namespace pallion::artgen
