#pragma once

#include <SDL.h>

#include <cstdint>

// Putting one image onto another. Both stay within the destination's clip
// rectangle; the source's top-left corner goes to (x, y).
namespace pallion::ui {

// Source over destination with straight alpha. opacity (0 to 255) multiplies
// every source alpha. A fully transparent destination pixel takes the source
// pixel as it is; a destination without alpha counts as opaque.
void compose(SDL_Surface* destination, SDL_Surface* source, int x, int y,
             std::uint8_t opacity = 255);

// Each of R, G, B and A becomes the smaller of source and destination, which
// masks an image with another.
void compose_minimum(SDL_Surface* destination, SDL_Surface* source, int x, int y);

}  // namespace pallion::ui
