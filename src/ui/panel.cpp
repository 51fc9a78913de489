#include <algorithm>

#include "ui/composition.hpp"
#include "ui/front_view.hpp"
#include "ui/shapes.hpp"

namespace pallion::ui {
namespace {

constexpr std::uint8_t RIM_ALPHA = 150;
constexpr Rgba PANEL_HALO{20, 90, 170, 70};
constexpr Rgb TOP_HIGHLIGHT{170, 230, 255};

}  // namespace

Rect FrontView::panel(Rect r, const PanelOptions& options) {
  SDL_Surface* target = canvas();
  const int rad = s(options.radius);
  const int line = std::max(1, s(1));
  const GlassImage glass =
      rounded({r.w, r.h}, rad, with_alpha(GLASS, options.alpha), with_alpha(options.rim, RIM_ALPHA),
              line, options.glow ? std::optional<Rgba>(PANEL_HALO) : std::nullopt);
  compose(target, glass.image.get(), r.x - glass.pad, r.y - glass.pad);
  // A panel narrower than its two corners has no straight top edge to light;
  // the line would otherwise run backwards out of the panel.
  if (r.right() - rad >= r.x + rad) {
    draw_line(target, {r.x + rad, r.y + line}, {r.right() - rad, r.y + line},
              opaque(TOP_HIGHLIGHT));
  }
  return r;
}

}  // namespace pallion::ui
