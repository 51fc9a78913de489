/*
 * Creates and inspects the surfaces that the drawing code works on. New surfaces pass through
 * adopt_surface, which turns a null result into an exception and otherwise gives the caller
 * ownership. Pixel access pairs a PixelLayout, which knows the channel positions, with a
 * PixelRows, which holds the lock.
 */
#include "ui/image.hpp"

#include <stdexcept>
#include <string>

namespace pallion::ui {

Image adopt_surface(SDL_Surface* surface, const char* what) {
  if (surface == nullptr) {
    throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
  }
  return Image(surface);
}

Image make_image(int width, int height) {
  if (width < 0 || height < 0) throw std::invalid_argument("make_image: negative size");
  Image image = adopt_surface(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888), "make_image");
  SDL_FillRect(image.get(), nullptr, 0);
  return image;
}

PixelLayout PixelLayout::of(const SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface->format;
  // A loss counts the bits a channel falls short of 8. Formats without alpha report a loss there
  // too, so it is checked only when an alpha mask exists.
  const bool eight_bit = f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
  if (f->BytesPerPixel != 4 || !eight_bit || (f->Amask != 0 && f->Aloss != 0)) {
    throw std::invalid_argument(std::string("unsupported pixel format ") +
                                SDL_GetPixelFormatName(f->format));
  }
  return {f->Rshift, f->Gshift, f->Bshift, f->Ashift, f->Amask != 0};
}

PixelRows::PixelRows(SDL_Surface* surface) : surface_(surface) {
  if (SDL_MUSTLOCK(surface)) {
    if (SDL_LockSurface(surface) != 0) {
      throw std::runtime_error(std::string("SDL_LockSurface: ") + SDL_GetError());
    }
    // Set after the lock succeeds, so the destructor unlocks exactly what was locked here.
    locked_ = true;
  }
}

PixelRows::~PixelRows() {
  if (locked_) SDL_UnlockSurface(surface_);
}

Rgba pixel_at(SDL_Surface* surface, int x, int y) {
  // PixelRows::row checks no bounds, so this must come first.
  if (x < 0 || y < 0 || x >= surface->w || y >= surface->h) {
    throw std::out_of_range("pixel_at: outside the image");
  }
  const PixelLayout layout = PixelLayout::of(surface);
  PixelRows rows(surface);
  return layout.unpack(rows.row(y)[x]);
}

SDL_Rect clip_of(const SDL_Surface* surface) {
  SDL_Rect clip;
  SDL_GetClipRect(const_cast<SDL_Surface*>(surface), &clip);
  return clip;
}

}  // namespace pallion::ui
