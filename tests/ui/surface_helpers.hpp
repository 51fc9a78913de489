#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>

#include "ui/colour.hpp"
#include "ui/image.hpp"
#include "ui/rect.hpp"

namespace pallion::ui {

// Readable failure messages for the kit's value types.
inline void PrintTo(const Rgba& c, std::ostream* os) {
  *os << "rgba(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "rect(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

}  // namespace pallion::ui

// Small helpers shared by the kit's tests: canvases of a known colour and
// questions about the pixels drawn on them.
namespace pallion::ui::testing {

inline constexpr Rgba BACKDROP{30, 40, 50, 255};

// An ARGB8888 canvas filled with one colour.
inline Image filled_canvas(int w, int h, Rgba colour = BACKDROP) {
  Image image = make_image(w, h);
  SDL_FillRect(image.get(), nullptr, PixelLayout::of(image.get()).pack(colour));
  return image;
}

// A canvas in the window surface's format: 32 bits without alpha.
inline Image window_like_canvas(int w, int h, Rgba colour = BACKDROP) {
  Image image =
      adopt_surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888), "canvas");
  SDL_FillRect(image.get(), nullptr, PixelLayout::of(image.get()).pack(colour));
  return image;
}

// Calls visit(x, y, colour) for every pixel of area that lies on the image.
template <typename Visit>
void for_each_pixel(SDL_Surface* s, Rect area, Visit visit) {
  const PixelLayout layout = PixelLayout::of(s);
  const PixelRows rows(s);
  for (int y = std::max(0, area.y); y < std::min(s->h, area.bottom()); ++y) {
    for (int x = std::max(0, area.x); x < std::min(s->w, area.right()); ++x) {
      visit(x, y, layout.unpack(rows.row(y)[x]));
    }
  }
}

inline Rect whole(SDL_Surface* s) {
  return {0, 0, s->w, s->h};
}

inline int count_pixels(SDL_Surface* s, Rect area, const std::function<bool(Rgba)>& wanted) {
  int count = 0;
  for_each_pixel(s, area, [&](int, int, Rgba c) { count += wanted(c) ? 1 : 0; });
  return count;
}

// The smallest rectangle holding every pixel that differs from colour, or an
// empty one.
inline Rect changed_area(SDL_Surface* s, Rgba colour = BACKDROP) {
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  for_each_pixel(s, whole(s), [&](int x, int y, Rgba c) {
    if (c == colour) return;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  });
  return x1 < 0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

inline bool same_pixels(SDL_Surface* a, SDL_Surface* b) {
  if (a->w != b->w || a->h != b->h) return false;
  bool same = true;
  const PixelLayout lb = PixelLayout::of(b);
  const PixelRows rb(b);
  for_each_pixel(a, whole(a),
                 [&](int x, int y, Rgba c) { same = same && c == lb.unpack(rb.row(y)[x]); });
  return same;
}

}  // namespace pallion::ui::testing
