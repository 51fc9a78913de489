#pragma once

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/front_view.hpp"
#include "ui/surface_helpers.hpp"

// Questions the panel tests ask of a drawn canvas. Header-only so that any
// test of the folder can use them.
namespace pallion::launcher::gui::testing {

inline constexpr ui::Rgba DARK{10, 14, 24, 255};

// A kit with a fixed clock (the status dot's pulse stands still) on a canvas
// in the window's pixel format.
struct PanelCanvas {
  explicit PanelCanvas(int w, int h)
      : canvas(ui::testing::window_like_canvas(w, h, DARK)),
        view(ui::FrontViewOptions{.milliseconds = [] { return std::uint64_t{0}; }}) {
    view.begin(canvas.get(), ui::Point{-1, -1});
  }
  SDL_Surface* get() const { return canvas.get(); }

  ui::Image canvas;
  ui::FrontView view;
};

// The smallest rectangle holding every pixel of area that is wanted, or an
// empty one.
inline ui::Rect extent_where(SDL_Surface* s, ui::Rect area,
                             const std::function<bool(ui::Rgba)>& wanted) {
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  ui::testing::for_each_pixel(s, area, [&](int x, int y, ui::Rgba c) {
    if (!wanted(c)) return;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  });
  return x1 < 0 ? ui::Rect{} : ui::Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The same for pixels of exactly colour. Glyph cores of a text have its
// exact colour; their antialiased edges and shadow do not.
inline ui::Rect extent_of(SDL_Surface* s, ui::Rgba colour, ui::Rect area) {
  return extent_where(s, area, [colour](ui::Rgba c) { return c == colour; });
}

inline ui::Rect extent_of(SDL_Surface* s, ui::Rgb colour) {
  return extent_of(s, ui::opaque(colour), ui::testing::whole(s));
}

// The hit box registered under key in the kit's last frame.
inline std::optional<ui::Rect> hit_box(const ui::FrontView& view, const std::string& key) {
  for (const auto& [rect, k] : view.hit_boxes()) {
    if (k == key) return rect;
  }
  return std::nullopt;
}

inline std::vector<std::string> hit_keys(const ui::FrontView& view) {
  std::vector<std::string> keys;
  for (const auto& entry : view.hit_boxes()) keys.push_back(entry.second);
  return keys;
}

}  // namespace pallion::launcher::gui::testing
