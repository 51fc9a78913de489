#pragma once

#include <SDL.h>

#include <span>

#include "ui/colour.hpp"
#include "ui/rect.hpp"

// The kit's drawing primitives. Each writes its colour, alpha included, into
// the pixels it covers (it never blends), has hard edges (no antialiasing)
// and stays inside the surface's clip rectangle. A pixel is covered when its
// centre lies inside the shape.
//
// Rectangles are in pixel-grid coordinates: (x, y, w, h) covers w × h pixels.
// Lines, polylines and circles name pixels: a line from (0, 5) to (10, 5)
// covers the 11 pixels 0 to 10 of row 5.
namespace pallion::ui {

// A vertex of a polygon in pixel-grid coordinates (corners of pixels).
struct PointF {
  double x = 0;
  double y = 0;
};

// A radius above half the shorter side is limited to it.
void fill_rounded_rect(SDL_Surface* image, Rect r, int radius, Rgba colour);

// The line, width pixels thick, lies inside r.
void outline_rounded_rect(SDL_Surface* image, Rect r, int radius, Rgba colour, int width);

// A straight line width pixels thick with square ends; even widths reach one
// pixel further up (or left) than down (or right) of the named pixels.
void draw_line(SDL_Surface* image, Point from, Point to, Rgba colour, int width = 1);

// An open polyline; the joints are bevelled so that thick corners have no notch.
void draw_polyline(SDL_Surface* image, std::span<const Point> points, Rgba colour, int width = 1);

// The pixels (x, y) with (x - cx)² + (y - cy)² ≤ r² + r: 2r + 1 pixels across,
// round, without single pixels sticking out at the top, bottom and sides.
void fill_circle(SDL_Surface* image, Point centre, int radius, Rgba colour);

// Even-odd fill of a closed polygon.
void fill_polygon(SDL_Surface* image, std::span<const PointF> vertices, Rgba colour);

}  // namespace pallion::ui
