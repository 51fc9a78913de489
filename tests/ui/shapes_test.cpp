/*
 * Draws each shape on a canvas of one known colour and checks which pixels changed. changed_area
 * gives the outer bounds and count_pixels the number of inked pixels; where both match, the shape
 * has neither holes nor strays. Single pixels are probed where a rule decides them, such as
 * corners, joints and the rim of a circle. The last tests cover the surface's clip rectangle and a
 * format without alpha.
 */
#include "ui/shapes.hpp"

#include <gtest/gtest.h>

#include "ui/surface_helpers.hpp"

namespace pallion::ui {
namespace {

using testing::BACKDROP;
using testing::changed_area;
using testing::count_pixels;
using testing::filled_canvas;
using testing::whole;

constexpr Rgba INKY{200, 10, 90, 77};  // translucent, to show it is written, not blended

bool is_inky(Rgba c) {
  return c == INKY;
}

TEST(Shapes, FillRoundedRect_WritesColourWithoutBlending) {
  const Image canvas = filled_canvas(60, 40);
  fill_rounded_rect(canvas.get(), {10, 5, 30, 20}, 0, INKY);
  EXPECT_EQ(changed_area(canvas.get()), (Rect{10, 5, 30, 20}));
  // The exact match includes alpha 77; blending over the opaque backdrop would have left another
  // colour.
  EXPECT_EQ(count_pixels(canvas.get(), whole(canvas.get()), is_inky), 30 * 20);
}

TEST(Shapes, FillRoundedRect_LeavesCornersAndIsSymmetric) {
  const Image canvas = filled_canvas(60, 60);
  const Rect r{5, 5, 40, 30};
  fill_rounded_rect(canvas.get(), r, 8, INKY);
  EXPECT_EQ(changed_area(canvas.get()), r);
  EXPECT_EQ(pixel_at(canvas.get(), r.x, r.y), BACKDROP);
  EXPECT_EQ(pixel_at(canvas.get(), r.right() - 1, r.bottom() - 1), BACKDROP);
  EXPECT_EQ(pixel_at(canvas.get(), r.x + 8, r.y), INKY)
      << "the straight top edge begins at the radius";
  EXPECT_EQ(pixel_at(canvas.get(), r.x, r.y + 8), INKY);
  EXPECT_EQ(pixel_at(canvas.get(), r.centre_x(), r.centre_y()), INKY);
  for (int y = r.y; y < r.bottom(); ++y) {
    // Compares each pixel of the left half with its mirror across the middle column and across the
    // middle row. For y = 5 the mirrored row is 35 - 1 - 0 = 34.
    for (int dx = 0; dx < r.w / 2; ++dx) {
      const bool left = pixel_at(canvas.get(), r.x + dx, y) == INKY;
      const bool right = pixel_at(canvas.get(), r.right() - 1 - dx, y) == INKY;
      const bool below = pixel_at(canvas.get(), r.x + dx, r.bottom() - 1 - (y - r.y)) == INKY;
      ASSERT_EQ(left, right) << "row " << y << " offset " << dx;
      ASSERT_EQ(left, below) << "row " << y << " offset " << dx;
    }
  }
  // Nothing between backdrop and colour: hard edges.
  EXPECT_EQ(count_pixels(canvas.get(), whole(canvas.get()),
                         [](Rgba c) { return !(c == INKY) && !(c == BACKDROP); }),
            0);
}

TEST(Shapes, FillRoundedRect_LimitsAnOversizedRadiusToAPill) {
  const Image pill = filled_canvas(50, 30);
  const Image limited = filled_canvas(50, 30);
  // The radius can be at most half the shorter side: 20 / 2 = 10, which the second canvas asks for
  // directly.
  fill_rounded_rect(pill.get(), {0, 0, 50, 20}, 1000, INKY);
  fill_rounded_rect(limited.get(), {0, 0, 50, 20}, 10, INKY);
  EXPECT_TRUE(testing::same_pixels(pill.get(), limited.get()));
  EXPECT_EQ(pixel_at(pill.get(), 25, 0), INKY);
  EXPECT_EQ(pixel_at(pill.get(), 0, 10), INKY);
}

TEST(Shapes, OutlineRoundedRect_LiesInsideAndLeavesTheMiddle) {
  const Image canvas = filled_canvas(60, 60);
  const Rect r{5, 5, 40, 30};
  outline_rounded_rect(canvas.get(), r, 6, INKY, 3);
  EXPECT_EQ(changed_area(canvas.get()), r);
  // The band grows inwards: depths 0, 1 and 2 are inked on all four sides, and the checks after
  // the loop find the backdrop at depth 3.
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(pixel_at(canvas.get(), r.centre_x(), r.y + d), INKY) << d;
    EXPECT_EQ(pixel_at(canvas.get(), r.centre_x(), r.bottom() - 1 - d), INKY) << d;
    EXPECT_EQ(pixel_at(canvas.get(), r.x + d, r.centre_y()), INKY) << d;
    EXPECT_EQ(pixel_at(canvas.get(), r.right() - 1 - d, r.centre_y()), INKY) << d;
  }
  EXPECT_EQ(pixel_at(canvas.get(), r.centre_x(), r.y + 3), BACKDROP);
  EXPECT_EQ(pixel_at(canvas.get(), r.x + 3, r.centre_y()), BACKDROP);
  EXPECT_EQ(pixel_at(canvas.get(), r.x, r.y), BACKDROP) << "rounded corner";
}

TEST(Shapes, OutlineRoundedRect_WiderThanHalfFillsTheWhole) {
  const Image canvas = filled_canvas(20, 20);
  // Two bands of 4 need 8 rows but the rectangle has 6, so they meet. The result must be the full
  // 10 × 6 = 60 pixels and none outside.
  outline_rounded_rect(canvas.get(), {2, 2, 10, 6}, 0, INKY, 4);
  EXPECT_EQ(count_pixels(canvas.get(), whole(canvas.get()), is_inky), 60);
}

// One straight line and the rectangle it must fill. Lines along an axis cover an exact rectangle,
// so bounds and count settle the whole shape.
struct LineCase {
  const char* name;
  Point from;
  Point to;
  int width;
  Rect covers;  // every pixel of it, and nothing else
};

TEST(Shapes, DrawLine_CoversItsEndsAndItsWidth) {
  // Both ends are included, so 3 to 12 is 10 pixels, in either direction. An odd width is centred
  // on the line: width 3 at y = 8 covers 7 to 9. An even width puts its spare pixel on the lower
  // side: width 2 at x = 7 covers 6 and 7.
  const LineCase cases[] = {
      {"horizontal", {3, 5}, {12, 5}, 1, {3, 5, 10, 1}},
      {"backwards", {12, 5}, {3, 5}, 1, {3, 5, 10, 1}},
      {"vertical width 2", {7, 2}, {7, 11}, 2, {6, 2, 2, 10}},
      {"horizontal width 3", {2, 8}, {9, 8}, 3, {2, 7, 8, 3}},
      {"one point", {4, 4}, {4, 4}, 1, {4, 4, 1, 1}},
  };
  for (const LineCase& c : cases) {
    const Image canvas = filled_canvas(20, 20);
    draw_line(canvas.get(), c.from, c.to, INKY, c.width);
    EXPECT_EQ(changed_area(canvas.get()), c.covers) << c.name;
    EXPECT_EQ(count_pixels(canvas.get(), whole(canvas.get()), is_inky), c.covers.w * c.covers.h)
        << c.name;
  }
}

TEST(Shapes, DrawLine_DiagonalHasNoGaps) {
  const Image canvas = filled_canvas(40, 40);
  draw_line(canvas.get(), {2, 3}, {35, 20}, INKY);
  EXPECT_EQ(pixel_at(canvas.get(), 2, 3), INKY);
  EXPECT_EQ(pixel_at(canvas.get(), 35, 20), INKY);
  // The line is wider (33) than it is high (17), so it must step through each column; a gap would
  // show as an empty one.
  for (int x = 2; x <= 35; ++x) {
    EXPECT_GE(count_pixels(canvas.get(), {x, 0, 1, 40}, is_inky), 1) << "column " << x;
  }
}

TEST(Shapes, DrawPolyline_FillsTheOuterCornerOfAThickJoint) {
  const Image canvas = filled_canvas(40, 40);
  const Point points[] = {{5, 30}, {20, 10}, {35, 30}};
  draw_polyline(canvas.get(), points, INKY, 4);
  // Just above the apex, where two butt-ended segments would leave a notch.
  EXPECT_EQ(pixel_at(canvas.get(), 20, 9), INKY);
  EXPECT_EQ(pixel_at(canvas.get(), 5, 30), INKY);
  EXPECT_EQ(pixel_at(canvas.get(), 35, 30), INKY);
  // Between the two legs: the joined lines are stroked, and the space they enclose is not filled.
  EXPECT_EQ(pixel_at(canvas.get(), 20, 25), BACKDROP);
}

TEST(Shapes, FillCircle_IsRoundAndCentredOnItsPixel) {
  const Image canvas = filled_canvas(30, 30);
  fill_circle(canvas.get(), {12, 14}, 5, INKY);
  // The centre pixel and 5 on either side make 11, from 7 to 17 across and 9 to 19 down.
  EXPECT_EQ(changed_area(canvas.get()), (Rect{7, 9, 11, 11}));
  EXPECT_EQ(pixel_at(canvas.get(), 7, 14), INKY);
  EXPECT_EQ(pixel_at(canvas.get(), 12, 19), INKY);
  // The corner of the bounds has offset (-5, -5), and 50 is over the limit of r² + r = 30 used
  // below.
  EXPECT_EQ(pixel_at(canvas.get(), 7, 9), BACKDROP);
  // The top is a flat run of 2 × floor(sqrt(5)) + 1 pixels, not a lone pixel.
  EXPECT_EQ(testing::count_pixels(canvas.get(), {0, 9, 30, 1}, is_inky), 5);
  EXPECT_EQ(pixel_at(canvas.get(), 15, 18), INKY) << "offset (3, 4): 25 ≤ 30";
  EXPECT_EQ(pixel_at(canvas.get(), 16, 18), BACKDROP) << "offset (4, 4): 32 > 30";
}

TEST(Shapes, FillPolygon_CoversPixelsWhoseCentreIsInside) {
  const Image canvas = filled_canvas(30, 30);
  // Corners are points between pixels. From 2 to 12 the centres 2.5 to 11.5 are inside, which
  // makes 10 columns, and 3 to 9 makes 6 rows, so polygons that share an edge need not share
  // pixels.
  const PointF square[] = {{2, 3}, {12, 3}, {12, 9}, {2, 9}};
  fill_polygon(canvas.get(), square, INKY);
  EXPECT_EQ(changed_area(canvas.get()), (Rect{2, 3, 10, 6}));
  EXPECT_EQ(count_pixels(canvas.get(), whole(canvas.get()), is_inky), 60);

  const Image tri = filled_canvas(30, 30);
  const PointF triangle[] = {{0, 0}, {20, 0}, {0, 20}};
  fill_polygon(tri.get(), triangle, INKY);
  // Centres (x + 0.5, y + 0.5) with x + y + 1 < 20: 19 + 18 + ... + 1 pixels.
  EXPECT_EQ(count_pixels(tri.get(), whole(tri.get()), is_inky), 190);
}

TEST(Shapes, EveryShape_StaysInsideTheClipRectangle) {
  const Image canvas = filled_canvas(40, 40);
  // The clip belongs to the surface, so it holds for all four calls below. Each shape reaches
  // beyond it, and the circle also beyond the canvas. The first rectangle already fills the clip,
  // so the final bounds can change just by a pixel drawn outside it.
  const SDL_Rect clip{10, 10, 15, 12};
  SDL_SetClipRect(canvas.get(), &clip);
  fill_rounded_rect(canvas.get(), {0, 0, 40, 40}, 5, INKY);
  outline_rounded_rect(canvas.get(), {0, 0, 40, 40}, 5, INKY, 20);
  draw_line(canvas.get(), {0, 15}, {39, 15}, INKY, 3);
  fill_circle(canvas.get(), {20, 20}, 30, INKY);
  EXPECT_EQ(changed_area(canvas.get()), (Rect{10, 10, 15, 12}));
}

TEST(Shapes, Drawing_OnAWindowSurfaceWithoutAlpha) {
  const Image canvas = testing::window_like_canvas(20, 20);
  fill_rounded_rect(canvas.get(), {2, 2, 5, 5}, 0, {1, 2, 3, 40});
  // The format has no place for the alpha of 40, so it reads back as 255, while the colour is
  // stored as given and not mixed with the backdrop.
  EXPECT_EQ(pixel_at(canvas.get(), 4, 4), (Rgba{1, 2, 3, 255}));
  EXPECT_EQ(pixel_at(canvas.get(), 10, 10), BACKDROP);
}

}  // namespace
}  // namespace pallion::ui
