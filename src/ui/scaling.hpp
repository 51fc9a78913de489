#pragma once

#include <SDL.h>

#include "ui/image.hpp"

// Resizing images. Both give a new ARGB8888 image and leave the source as it
// is; a target size below 1 is taken as 1.
namespace pallion::ui {

// Filtered: a triangle filter widened to the scale factor when shrinking (so
// every source pixel contributes) and plain bilinear when enlarging, on
// premultiplied alpha so that transparent pixels do not darken the edges.
Image scale_smooth(SDL_Surface* source, int width, int height);

// Each target pixel takes the source pixel under its centre.
Image scale_nearest(SDL_Surface* source, int width, int height);

}  // namespace pallion::ui
