#pragma once

#include "ui/rounding.hpp"

namespace pallion::ui {

struct Point {
  int x = 0;
  int y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle of canvas pixels. The right and bottom edges lie outside it, so
// two rectangles that touch never share a pixel.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  constexpr int right() const { return x + w; }
  constexpr int bottom() const { return y + h; }
  // Halves round down, also for negative coordinates.
  constexpr int centre_x() const { return x + floor_div2(w); }
  constexpr int centre_y() const { return y + floor_div2(h); }
  constexpr bool contains(Point p) const {
    return x <= p.x && p.x < x + w && y <= p.y && p.y < y + h;
  }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace pallion::ui
