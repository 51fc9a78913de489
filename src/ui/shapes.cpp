#include "ui/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/image.hpp"

namespace pallion::ui {
namespace {

// Writes one packed colour over horizontal runs of pixels, cut to the clip
// rectangle. Every primitive reduces to such runs.
class SpanWriter {
 public:
  SpanWriter(SDL_Surface* image, Rgba colour)
      : rows_(image), clip_(clip_of(image)), value_(PixelLayout::of(image).pack(colour)) {}

  // Pixels x0 to x1 - 1 of row y.
  void span(int y, int x0, int x1) const {
    if (y < clip_.y || y >= clip_.y + clip_.h) return;
    x0 = std::max(x0, clip_.x);
    x1 = std::min(x1, clip_.x + clip_.w);
    if (x0 >= x1) return;
    std::fill(rows_.row(y) + x0, rows_.row(y) + x1, value_);
  }

  int first_row() const { return clip_.y; }
  int end_row() const { return clip_.y + clip_.h; }

 private:
  PixelRows rows_;
  SDL_Rect clip_;
  std::uint32_t value_;
};

int limited_radius(Rect r, int radius) {
  return std::clamp(radius, 0, std::max(0, std::min(r.w, r.h) / 2));
}

// How far a rounded rectangle's row starts inside its left edge (and ends
// inside its right edge), sampling the corner circle at pixel centres.
int corner_inset(Rect r, int radius, int y) {
  const double yc = y + 0.5;
  double dy = 0;
  if (yc < r.y + radius) {
    dy = r.y + radius - yc;
  } else if (yc > r.bottom() - radius) {
    dy = yc - (r.bottom() - radius);
  }
  if (dy <= 0) return 0;
  const double half = std::sqrt(std::max(0.0, double(radius) * radius - dy * dy));
  return static_cast<int>(std::ceil(radius - half - 0.5));
}

void fill_polygon_with(const SpanWriter& out, std::span<const PointF> v) {
  if (v.size() < 3) return;
  double top = v[0].y, bottom = v[0].y;
  for (const PointF& p : v) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  const int y0 = std::max(out.first_row(), static_cast<int>(std::floor(top)));
  const int y1 = std::min(out.end_row(), static_cast<int>(std::ceil(bottom)));
  std::vector<double> crossings;
  for (int y = y0; y < y1; ++y) {
    const double yc = y + 0.5;
    crossings.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
      const PointF& a = v[i];
      const PointF& b = v[(i + 1) % v.size()];
      // Half-open in y, so that a vertex shared by two edges counts once.
      if ((a.y <= yc && yc < b.y) || (b.y <= yc && yc < a.y)) {
        crossings.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Pixels whose centre lies in [left, right).
      const int x0 = static_cast<int>(std::ceil(crossings[i] - 0.5));
      const int x1 = static_cast<int>(std::ceil(crossings[i + 1] - 0.5));
      out.span(y, x0, x1);
    }
  }
}

// The four corners of a thick segment between two pixel centres, extended by
// half a pixel at both ends so that the end pixels are covered.
std::vector<PointF> segment_outline(Point from, Point to, int width) {
  const double half = width / 2.0;
  const double ax = from.x + 0.5, ay = from.y + 0.5;
  const double bx = to.x + 0.5, by = to.y + 0.5;
  const double length = std::hypot(bx - ax, by - ay);
  if (length == 0) {
    return {{ax - half, ay - half},
            {ax + half, ay - half},
            {ax + half, ay + half},
            {ax - half, ay + half}};
  }
  const double ux = (bx - ax) / length, uy = (by - ay) / length;
  const double nx = -uy * half, ny = ux * half;
  const double sx = ax - ux * 0.5, sy = ay - uy * 0.5;
  const double ex = bx + ux * 0.5, ey = by + uy * 0.5;
  return {{sx + nx, sy + ny}, {ex + nx, ey + ny}, {ex - nx, ey - ny}, {sx - nx, sy - ny}};
}

// Fills the wedge between two segments meeting at a joint.
void fill_bevel(const SpanWriter& out, Point before, Point at, Point after, int width) {
  const double half = width / 2.0;
  auto normal = [half](Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    return length == 0 ? PointF{0, 0} : PointF{-dy / length * half, dx / length * half};
  };
  const PointF n1 = normal(before, at);
  const PointF n2 = normal(at, after);
  const double cx = at.x + 0.5, cy = at.y + 0.5;
  const PointF quad[] = {{cx + n1.x, cy + n1.y},
                         {cx + n2.x, cy + n2.y},
                         {cx - n1.x, cy - n1.y},
                         {cx - n2.x, cy - n2.y}};
  fill_polygon_with(out, quad);
}

}  // namespace

void fill_rounded_rect(SDL_Surface* image, Rect r, int radius, Rgba colour) {
  if (r.w <= 0 || r.h <= 0) return;
  const SpanWriter out(image, colour);
  radius = limited_radius(r, radius);
  for (int y = std::max(r.y, out.first_row()); y < std::min(r.bottom(), out.end_row()); ++y) {
    const int inset = corner_inset(r, radius, y);
    out.span(y, r.x + inset, r.right() - inset);
  }
}

void outline_rounded_rect(SDL_Surface* image, Rect r, int radius, Rgba colour, int width) {
  if (r.w <= 0 || r.h <= 0 || width <= 0) return;
  const SpanWriter out(image, colour);
  radius = limited_radius(r, radius);
  const Rect inner{r.x + width, r.y + width, r.w - 2 * width, r.h - 2 * width};
  const bool hollow = inner.w > 0 && inner.h > 0;
  const int inner_radius = hollow ? limited_radius(inner, std::max(0, radius - width)) : 0;
  for (int y = std::max(r.y, out.first_row()); y < std::min(r.bottom(), out.end_row()); ++y) {
    const int x0 = r.x + corner_inset(r, radius, y);
    const int x1 = r.right() - corner_inset(r, radius, y);
    if (!hollow || y < inner.y || y >= inner.bottom()) {
      out.span(y, x0, x1);
      continue;
    }
    const int inset = corner_inset(inner, inner_radius, y);
    out.span(y, x0, std::max(x0, inner.x + inset));
    out.span(y, std::min(x1, inner.right() - inset), x1);
  }
}

void draw_line(SDL_Surface* image, Point from, Point to, Rgba colour, int width) {
  if (width <= 0) return;
  const SpanWriter out(image, colour);
  fill_polygon_with(out, segment_outline(from, to, width));
}

void draw_polyline(SDL_Surface* image, std::span<const Point> points, Rgba colour, int width) {
  if (width <= 0 || points.empty()) return;
  const SpanWriter out(image, colour);
  if (points.size() == 1) {
    fill_polygon_with(out, segment_outline(points[0], points[0], width));
    return;
  }
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    fill_polygon_with(out, segment_outline(points[i], points[i + 1], width));
    if (i > 0 && width > 1) fill_bevel(out, points[i - 1], points[i], points[i + 1], width);
  }
}

void fill_circle(SDL_Surface* image, Point centre, int radius, Rgba colour) {
  if (radius < 0) return;
  const SpanWriter out(image, colour);
  // Pixels with dx² + dy² ≤ r² + r: the disc of radius r + ½ less a hair, so
  // that the four ends are flat runs rather than single pixels sticking out.
  const double limit = double(radius) * radius + radius;
  for (int dy = -radius; dy <= radius; ++dy) {
    const int half = static_cast<int>(std::floor(std::sqrt(limit - double(dy) * dy)));
    out.span(centre.y + dy, centre.x - half, centre.x + half + 1);
  }
}

void fill_polygon(SDL_Surface* image, std::span<const PointF> vertices, Rgba colour) {
  const SpanWriter out(image, colour);
  fill_polygon_with(out, vertices);
}

}  // namespace pallion::ui
