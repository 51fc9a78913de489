/*
 * Draws a box, its tick when checked and the label beside it, then registers one hit box around
 * them all, so clicking the label works too. The checked state is the caller's and is passed in on
 * each call.
 */
#include <algorithm>

#include "ui/composition.hpp"
#include "ui/front_view.hpp"
#include "ui/rounding.hpp"
#include "ui/shapes.hpp"

namespace pallion::ui {
namespace {

constexpr Rgba BOX_FILL{3, 8, 24, 235};
constexpr Rgb BOX_BORDER{64, 120, 190};

Rect united(Rect a, Rect b) {
  const int x = std::min(a.x, b.x);
  const int y = std::min(a.y, b.y);
  return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

}  // namespace

Rect FrontView::checkbox(std::string_view key, std::string_view label, bool checked, int x, int y) {
  SDL_Surface* target = canvas();
  const Rect box{x, y, s(20), s(20)};
  const GlassImage glass = rounded({box.w, box.h}, s(5), BOX_FILL,
                                   opaque(checked ? CYAN : BOX_BORDER), std::max(1, s(1)));
  compose(target, glass.image.get(), box.x, box.y);
  if (checked) {
    // At unit 1 with the box at (0, 0) the tick runs through (4, 10), (8, 15) and (16, 5).
    const Point tick[] = {{box.x + s(4), box.centre_y()},
                          {box.x + s(8), box.bottom() - s(5)},
                          {box.right() - s(4), box.y + s(5)}};
    draw_polyline(target, tick, opaque(CYAN), std::max(2, s(2)));
  }
  const Rect written = text(label, box.right() + s(10), box.centre_y() - s(9),
                            {.color = checked ? INK : MUTED, .size = 14});
  // This is the growth of both sides together: 6 pixels move the corner by 3 and widen the box by
  // 6.
  const int grow = s(6);
  Rect hit = united(box, written);
  hit = {hit.x - floor_div2(grow), hit.y - floor_div2(grow), hit.w + grow, hit.h + grow};
  buttons_.emplace_back(hit, std::string(key));
  return hit;
}

}  // namespace pallion::ui
