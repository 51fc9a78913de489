/*
 * Draws a filled dot, a halo that pulses with the clock and a muted label to the right, and
 * returns the label's rectangle.
 */
#include <algorithm>
#include <cmath>

#include "ui/composition.hpp"
#include "ui/front_view.hpp"
#include "ui/rounding.hpp"
#include "ui/shapes.hpp"

namespace pallion::ui {
namespace {

// The halo's alpha swings between 10 and 110 about 60, three radians a second.
constexpr double PULSE_MIDDLE = 60;
constexpr double PULSE_SWING = 50;
constexpr double PULSE_RATE = 3;

}  // namespace

Rect FrontView::status_dot(int x, int y, Rgb color, std::string_view label) {
  SDL_Surface* target = canvas();
  const double t = now_ms() / 1000.0;
  fill_circle(target, {x, y}, std::max(3, s(5)), opaque(color));

  const int side = s(24);
  if (!halo_scratch_ || halo_scratch_->w != side || halo_scratch_->h != side) {
    halo_scratch_ = make_image(side, side);
  } else {
    // The scratch image is reused from call to call, so the last halo has to be wiped first.
    SDL_FillRect(halo_scratch_.get(), nullptr, 0);
  }
  // A sine of 1 gives 110 and one of -1 gives 10, so the cast to uint8_t cannot wrap.
  const int alpha = round_half_even(PULSE_MIDDLE + PULSE_SWING * std::sin(PULSE_RATE * t));
  fill_circle(halo_scratch_.get(), {s(12), s(12)}, s(10),
              with_alpha(color, static_cast<std::uint8_t>(alpha)));
  compose(target, halo_scratch_.get(), x - s(12), y - s(12));

  return text(label, x + s(12), y - s(9), {.color = MUTED, .size = 13});
}

}  // namespace pallion::ui
