#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "ui/colour.hpp"

// Images are 32-bit SDL surfaces. The kit makes its own in ARGB8888 (the form
// SDL_ttf renders text in), and draws onto any 32-bit surface whose channels
// are 8 bits wide, with or without alpha (a window's surface has none).
namespace pallion::ui {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Image = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A fully transparent ARGB8888 image. Throws std::runtime_error when SDL
// cannot make it.
Image make_image(int width, int height);

// Takes ownership of a surface an SDL call returned; throws with SDL's own
// message when the call failed.
Image adopt_surface(SDL_Surface* surface, const char* what);

// Where each channel sits in a 32-bit pixel of one surface format. A format
// without alpha reads as opaque and keeps its pixels' unused bits at zero.
struct PixelLayout {
  std::uint32_t r_shift = 0;
  std::uint32_t g_shift = 0;
  std::uint32_t b_shift = 0;
  std::uint32_t a_shift = 0;
  bool has_alpha = false;

  // Throws std::invalid_argument for a format the kit cannot draw on.
  static PixelLayout of(const SDL_Surface* surface);

  std::uint32_t pack(Rgba c) const {
    std::uint32_t v = (std::uint32_t{c.r} << r_shift) | (std::uint32_t{c.g} << g_shift) |
                      (std::uint32_t{c.b} << b_shift);
    return has_alpha ? v | (std::uint32_t{c.a} << a_shift) : v;
  }
  Rgba unpack(std::uint32_t v) const {
    return {static_cast<std::uint8_t>(v >> r_shift), static_cast<std::uint8_t>(v >> g_shift),
            static_cast<std::uint8_t>(v >> b_shift),
            has_alpha ? static_cast<std::uint8_t>(v >> a_shift) : std::uint8_t{255}};
  }
};

// Row access to a surface's pixels, locked for as long as this object lives
// when the surface needs it.
class PixelRows {
 public:
  explicit PixelRows(SDL_Surface* surface);
  ~PixelRows();
  PixelRows(const PixelRows&) = delete;
  PixelRows& operator=(const PixelRows&) = delete;

  std::uint32_t* row(int y) const {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface_->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface_->pitch);
  }

 private:
  SDL_Surface* surface_;
  bool locked_ = false;
};

// One pixel as RGBA, for tests and for the rare caller that inspects an
// image; drawing code works on whole rows instead.
Rgba pixel_at(SDL_Surface* surface, int x, int y);

// The surface's clip rectangle as it is now.
SDL_Rect clip_of(const SDL_Surface* surface);

// Keeps a surface's clip rectangle and puts it back when it goes out of scope.
class ClipGuard {
 public:
  explicit ClipGuard(SDL_Surface* surface) : surface_(surface), saved_(clip_of(surface)) {}
  ~ClipGuard() { SDL_SetClipRect(surface_, &saved_); }
  ClipGuard(const ClipGuard&) = delete;
  ClipGuard& operator=(const ClipGuard&) = delete;

 private:
  SDL_Surface* surface_;
  SDL_Rect saved_;
};

}  // namespace pallion::ui
