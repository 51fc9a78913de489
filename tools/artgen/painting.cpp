/*
 * Keeps colours as unrounded doubles while layers are blended, and turns them into bytes only when
 * the finished picture is exported. Rounding once at the end avoids building up error over many
 * layers.
 */
#include "painting.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace pallion::artgen {

Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scaled(Colour c, double factor) {
  return {c.r * factor, c.g * factor, c.b * factor};
}

void Painting::blend(int x, int y, Colour colour, double opacity) {
  // Points off the canvas are ignored, so brushes may overlap the edges without checks of their
  // own.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Colour& p = at(x, y);
  p = mix(p, colour, std::clamp(opacity, 0.0, 1.0));
}

ui::Image Painting::image() const {
  ui::Image out = ui::make_image(width_, height_);
  ui::PixelLayout layout = ui::PixelLayout::of(out.get());
  ui::PixelRows rows(out.get());
  // Shading can push channels out of range; clamping before the cast stops 260 from wrapping round
  // to 4.
  auto channel = [](double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
  };
  for (int y = 0; y < height_; ++y) {
    std::uint32_t* row = rows.row(y);
    for (int x = 0; x < width_; ++x) {
      const Colour& c = pixels_[static_cast<std::size_t>(y) * width_ + x];
      row[x] = layout.pack({channel(c.r), channel(c.g), channel(c.b), 255});
    }
  }
  return out;
}

void save_png(SDL_Surface* image, const std::filesystem::path& path) {
  // SDL_image reports failure by return value, so it becomes an exception here.
  if (IMG_SavePNG(image, path.string().c_str()) != 0)
    throw std::runtime_error("cannot write " + path.string() + ": " + IMG_GetError());
}

}  // namespace pallion::artgen
