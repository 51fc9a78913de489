#pragma once

#include <cstdint>

namespace pallion::ui {

// An opaque colour, 8 bits a channel.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A colour with straight (not premultiplied) alpha; 255 is opaque.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

constexpr Rgba with_alpha(Rgb colour, std::uint8_t alpha) {
  return {colour.r, colour.g, colour.b, alpha};
}

constexpr Rgba opaque(Rgb colour) {
  return with_alpha(colour, 255);
}

}  // namespace pallion::ui
