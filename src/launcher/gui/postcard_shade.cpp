#include "launcher/gui/postcard_shade.hpp"

#include <SDL.h>

#include <algorithm>

#include "ui/composition.hpp"
#include "ui/rounding.hpp"

namespace pallion::launcher::gui {
namespace {

constexpr ui::Rgb SHADE{4, 10, 30};

void fill(SDL_Surface* image, SDL_Rect area, std::uint8_t alpha) {
  SDL_FillRect(image, &area, ui::PixelLayout::of(image).pack(ui::with_alpha(SHADE, alpha)));
}

}  // namespace

ui::Image make_shade(int w, int h) {
  ui::Image overlay = ui::make_image(w, h);
  for (int x = 0; x < w; x += 4) {
    const double a = 170 * std::max(0.0, 1 - x / (0.55 * w));
    fill(overlay.get(), {x, 0, 4, h}, std::uint8_t(ui::round_half_even(a)));
  }
  // The bands are blended, not written, so that the bottom-left corner is
  // darker than either gradient alone.
  ui::Image band = ui::make_image(w, 2);
  for (int y = 0; y < h; y += 2) {
    const int a = ui::round_half_even(200 * std::max(0.0, (y - 0.55 * h) / (0.45 * h)));
    if (a <= 0) continue;
    fill(band.get(), {0, 0, w, 2}, std::uint8_t(a));
    ui::compose(overlay.get(), band.get(), 0, y);
  }
  return overlay;
}

ui::Rect clear_part_of_shade(int w, int h) {
  // The first strip at or right of 55 % of the width, and the rows down to
  // 55 % of the height: both gradients are 0 there.
  int x = 0;
  while (x < w && x < 0.55 * w) x += 4;
  int y = 0;
  while (y + 2 < h && y + 2 <= 0.55 * h) y += 2;
  return {x, 0, w - x, y};
}

}  // namespace pallion::launcher::gui
