/*
 * Holds the per-frame state that the controls share: canvas, scale unit, pointer and hit boxes.
 * begin sets them all, the controls draw through canvas and s and add hit boxes, and clicked then
 * searches those until the next begin.
 */
#include "ui/front_view.hpp"

#include <algorithm>
#include <stdexcept>

#include "ui/rounding.hpp"

namespace pallion::ui {
namespace {

constexpr double DESIGN_WIDTH = 1280;
constexpr double DESIGN_HEIGHT = 720;
constexpr double SMALLEST_UNIT = 0.75;
constexpr double LARGEST_UNIT = 2.0;

Point sdl_pointer() {
  Point p;
  SDL_GetMouseState(&p.x, &p.y);
  return p;
}

}  // namespace

FrontView::FrontView(FrontViewOptions options)
    : faces_(std::move(options.font_data)),
      milliseconds_(std::move(options.milliseconds)),
      pointer_(std::move(options.pointer)) {
  if (!milliseconds_) milliseconds_ = [] { return static_cast<std::uint64_t>(SDL_GetTicks64()); };
  if (!pointer_) pointer_ = sdl_pointer;
}

double FrontView::begin(SDL_Surface* canvas, std::optional<Point> mouse) {
  if (canvas == nullptr) throw std::invalid_argument("FrontView::begin: no canvas");
  PixelLayout::of(canvas);  // refuses a format the kit cannot draw on, now rather than later
  canvas_ = canvas;
  buttons_.clear();
  // The tighter side decides, so the layout fits: 1920×1080 gives 1.5, while 800×600 gives 0.625,
  // which is raised to 0.75.
  const double unit = std::min(canvas->w / DESIGN_WIDTH, canvas->h / DESIGN_HEIGHT);
  u_ = std::clamp(unit, SMALLEST_UNIT, LARGEST_UNIT);
  mouse_ = mouse ? *mouse : pointer_();
  return u_;
}

int FrontView::s(double value) const {
  // At unit 0.75, 6 becomes 4.5 and rounds to 4, while 10 becomes 7.5 and rounds to 8.
  return round_half_even(value * u_);
}

std::optional<std::string> FrontView::clicked(Point pos) const {
  // Searching backwards lets the control drawn on top win where boxes overlap.
  for (auto entry = buttons_.rbegin(); entry != buttons_.rend(); ++entry) {
    if (entry->first.contains(pos)) return entry->second;
  }
  return std::nullopt;
}

TTF_Font* FrontView::face(int size, bool bold) {
  return faces_.face(size, bold);
}

SDL_Surface* FrontView::canvas() const {
  if (canvas_ == nullptr) throw std::logic_error("FrontView: drawing before begin");
  return canvas_;
}

}  // namespace pallion::ui
