/*
 * Computes the title plate and the round seal pixel by pixel on SDL surfaces. For the plate, each
 * line of text becomes an alpha mask, which is then coloured and written into one shared image;
 * the seal needs no font and derives each pixel from its distance and angle to the centre. SDL_ttf
 * must be initialised before the plate is painted. Pixels outside the shapes keep what make_image
 * gave them.
 */
#include "emblem.hpp"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "noise.hpp"
#include "ui/composition.hpp"

namespace pallion::artgen {
namespace {

std::uint8_t byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The alpha of text rendered in white: a mask the logo paints through.
ui::Image text_mask(const std::filesystem::path& font, int size, const char* text) {
  TTF_Font* face = TTF_OpenFont(font.string().c_str(), size);
  if (!face) throw std::runtime_error(std::string("cannot open the logo font: ") + TTF_GetError());
  ui::Image mask =
      ui::adopt_surface(TTF_RenderUTF8_Blended(face, text, {255, 255, 255, 255}), "the logo text");
  TTF_CloseFont(face);
  return ui::adopt_surface(SDL_ConvertSurfaceFormat(mask.get(), SDL_PIXELFORMAT_ARGB8888, 0),
                           "the logo mask");
}

// Gold from pale at the top to deep at the bottom, with a dark rim around
// the letters and a warm glow behind them.
void gild(SDL_Surface* target, SDL_Surface* mask, int left, int top) {
  ui::PixelLayout in = ui::PixelLayout::of(mask);
  ui::PixelLayout out = ui::PixelLayout::of(target);
  ui::PixelRows source(mask);
  ui::PixelRows dest(target);
  auto alpha_at = [&](int x, int y) -> int {
    if (x < 0 || y < 0 || x >= mask->w || y >= mask->h) return 0;
    return in.unpack(source.row(y)[x]).a;
  };
  // The 8-pixel margin around the mask leaves room for rim and glow, which reach at most 6 pixels
  // past a letter.
  for (int y = -8; y < mask->h + 8; ++y)
    for (int x = -8; x < mask->w + 8; ++x) {
      int tx = left + x;
      int ty = top + y;
      if (tx < 0 || ty < 0 || tx >= target->w || ty >= target->h) continue;
      int a = alpha_at(x, y);
      int rim = 0;
      int glow = 0;
      // Sampling every second pixel costs 49 reads instead of 169. The rim takes the strongest
      // alpha within 2 pixels; the glow fades with distance, so an opaque sample gives 182 at
      // distance 2 and 36 at distance 6.
      for (int dy = -6; dy <= 6; dy += 2)
        for (int dx = -6; dx <= 6; dx += 2) {
          int near = alpha_at(x + dx, y + dy);
          if (std::abs(dx) <= 2 && std::abs(dy) <= 2) rim = std::max(rim, near);
          glow = std::max(glow, near * (7 - std::max(std::abs(dx), std::abs(dy))) / 7);
        }
      // Clamping gives the margin rows the end colours: gold runs from 254, 238, 144 at the top to
      // 214, 138, 24 at the bottom.
      double t = std::clamp(static_cast<double>(y) / mask->h, 0.0, 1.0);
      double shine = 0.5 + 0.5 * std::cos(t * 3.14159);
      ui::Rgba gold{byte(214 + 40 * shine), byte(138 + 100 * shine), byte(24 + 120 * shine * shine),
                    255};
      ui::Rgba pixel{28, 16, 4, byte(std::max(rim, glow / 3))};
      if (a > 0) {
        double k = a / 255.0;
        pixel = {byte(gold.r * k + pixel.r * (1 - k)), byte(gold.g * k + pixel.g * (1 - k)),
                 byte(gold.b * k + pixel.b * (1 - k)), byte(std::max<double>(a, pixel.a))};
      }
      // This overwrites instead of blending, so where two masks' margins overlap, the later call
      // wins even with a transparent pixel.
      dest.row(ty)[tx] = out.pack(pixel);
    }
}

}  // namespace

ui::Image paint_logo(const std::filesystem::path& font, int width, int height) {
  // Multiplying before dividing keeps the integer percentages exact enough: a height of 220 gives
  // font sizes 92 and 66 at rows 8 and 123. Text wider than the image gets a negative left edge,
  // which gild clips.
  ui::Image logo = ui::make_image(width, height);
  ui::Image first = text_mask(font, height * 42 / 100, "ORVANDEL");
  ui::Image second = text_mask(font, height * 30 / 100, "K O R V A N E");
  gild(logo.get(), first.get(), (width - first->w) / 2, height * 4 / 100);
  gild(logo.get(), second.get(), (width - second->w) / 2, height * 56 / 100);
  return logo;
}

ui::Image paint_icon(int size) {
  ui::Image icon = ui::make_image(size, size);
  ui::PixelLayout layout = ui::PixelLayout::of(icon.get());
  ui::PixelRows rows(icon.get());
  double c = (size - 1) / 2.0;
  double radius = size * 0.47;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double dx = (x - c) / radius;
      double dy = (y - c) / radius;
      double r = std::hypot(dx, dy);
      if (r > 1.0) continue;
      double angle = std::atan2(dy, dx);
      // The high powers narrow the points: the star reaches 0.72 of the radius on the axes, 0.44
      // on the diagonals and about 0.12 halfway between.
      double star = std::max(std::pow(std::abs(std::cos(2 * angle)), 10) * 0.62,
                             std::pow(std::abs(std::sin(2 * angle)), 10) * 0.34) +
                    0.1;
      double depth = 1.0 - r * 0.6;
      ui::Rgba pixel{byte(10 + 24 * depth), byte(22 + 40 * depth), byte(60 + 70 * depth), 255};
      if (r > 0.84)
        pixel = {byte(200 + 50 * (1 - dy) / 2), byte(140 + 60 * (1 - dy) / 2), 40, 255};
      else if (r < star)
        pixel = r < 0.12 ? ui::Rgba{92, 220, 255, 255}
                         : ui::Rgba{byte(255 - 60 * r), byte(214 - 80 * r), 96, 255};
      // The edge pixel is half covered: soften it so the seal stays round when small.
      if (r > 1.0 - 1.5 / radius) pixel.a = 160;
      rows.row(y)[x] = layout.pack(pixel);
    }
  return icon;
}

}  // namespace pallion::artgen
