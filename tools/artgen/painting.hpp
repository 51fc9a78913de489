#pragma once

#include <SDL.h>

#include <filesystem>
#include <vector>

#include "ui/colour.hpp"
#include "ui/image.hpp"

// A picture in progress: floating-point RGB, so that shading, grain and
// blending add up without the banding that repeated 8-bit steps give.
namespace pallion::artgen {

struct Colour {
  double r = 0;
  double g = 0;
  double b = 0;
};

Colour mix(Colour a, Colour b, double t);
Colour scaled(Colour c, double factor);

class Painting {
 public:
  Painting(int width, int height) : width_(width), height_(height), pixels_(width * height) {}

  int width() const { return width_; }
  int height() const { return height_; }
  Colour& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // Lays colour over the pixel with the given opacity (0 to 1).
  void blend(int x, int y, Colour colour, double opacity);
  // An opaque ARGB8888 image of the painting, each channel rounded.
  ui::Image image() const;

 private:
  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

// Writes image as PNG; throws std::runtime_error with SDL's reason.
void save_png(SDL_Surface* image, const std::filesystem::path& path);

}  // namespace pallion::artgen
