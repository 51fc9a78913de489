#pragma once

#include <SDL_ttf.h>

#include <string>

#include "ui/colour.hpp"
#include "ui/image.hpp"

// Measuring and rendering one line of UTF-8 text with one face, so that a
// width is always measured with the face that draws it.
namespace pallion::ui {

inline constexpr const char* ELLIPSIS = "…";

int text_width(TTF_Font* face, const std::string& text);

// An antialiased rendering on a transparent image; an empty text, or one
// whose characters have no width, gives no image (SDL_ttf has no zero-width
// surfaces).
Image render_text(TTF_Font* face, const std::string& text, Rgb colour);

// Cuts text, one code point at a time from its end, until it and a following
// "…" fit in width pixels, and appends the "…". Only called for a text that
// does not fit; the result always ends in "…".
std::string with_ellipsis(TTF_Font* face, std::string text, int width);

}  // namespace pallion::ui
