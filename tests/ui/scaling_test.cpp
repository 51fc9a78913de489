/*
 * Checks the two scalers on images small enough to work out by hand. scale_smooth must average,
 * keep a flat colour exact and not let transparent pixels tint their neighbours; scale_nearest
 * must copy whole pixels and mix nothing. Sources come from the shared canvas helpers and
 * single-pixel rectangles.
 */
#include "ui/scaling.hpp"

#include <gtest/gtest.h>

#include "ui/shapes.hpp"
#include "ui/surface_helpers.hpp"

namespace pallion::ui {
namespace {

using testing::count_pixels;
using testing::filled_canvas;
using testing::whole;

TEST(ScaleSmooth, KeepsAUniformColourExactly) {
  const Rgba teal{20, 140, 160, 200};
  const Image source = filled_canvas(37, 23, teal);
  // A shrink by uneven ratios, an enlargement and a single pixel: a rounding error in the weights
  // would shift some channel by one and fail the exact count.
  for (auto [w, h] : {std::pair{6, 3}, std::pair{100, 61}, std::pair{1, 1}}) {
    const Image scaled = scale_smooth(source.get(), w, h);
    ASSERT_EQ(scaled->w, w);
    ASSERT_EQ(scaled->h, h);
    EXPECT_EQ(count_pixels(scaled.get(), whole(scaled.get()), [&](Rgba c) { return c == teal; }),
              w * h)
        << w << "x" << h;
  }
}

TEST(ScaleSmooth, AveragesWhenShrinking) {
  Image checker = filled_canvas(4, 4, {0, 0, 0, 255});
  for (int y = 0; y < 4; ++y) {
    // Starting at y % 2 makes 8 of the 16 pixels white, so the mean is 127.5. Picking one pixel
    // instead of averaging would give 0 or 255.
    for (int x = (y % 2); x < 4; x += 2) {
      fill_rounded_rect(checker.get(), {x, y, 1, 1}, 0, {255, 255, 255, 255});
    }
  }
  const Image grey = scale_smooth(checker.get(), 1, 1);
  const Rgba c = pixel_at(grey.get(), 0, 0);
  EXPECT_NEAR(c.r, 128, 2);
  EXPECT_EQ(c.a, 255);
}

TEST(ScaleSmooth, TransparentSurroundDoesNotDarkenTheColour) {
  // The halo's case: a colour on transparent pixels, blurred by shrinking and
  // enlarging. The colour stays the glow's; only the alpha fades.
  Image sharp = make_image(60, 60);
  fill_rounded_rect(sharp.get(), {20, 20, 20, 20}, 0, {255, 190, 60, 110});
  const Image small = scale_smooth(sharp.get(), 10, 10);
  const Image soft = scale_smooth(small.get(), 60, 60);
  // Four pixels outside the square, which starts at 20, so its colour can come from the blur
  // alone.
  const Rgba edge = pixel_at(soft.get(), 16, 30);
  EXPECT_GT(edge.a, 0);
  EXPECT_LT(edge.a, 110);
  // A plain average with transparent black would pull the colour down too: half cover would turn
  // red 255 into about 128.
  EXPECT_NEAR(edge.r, 255, 1);
  EXPECT_NEAR(edge.g, 190, 1);
  EXPECT_NEAR(edge.b, 60, 1);
  EXPECT_EQ(pixel_at(soft.get(), 0, 0).a, 0);
  EXPECT_GT(pixel_at(soft.get(), 30, 30).a, pixel_at(soft.get(), 18, 30).a);
}

TEST(ScaleNearest, RepeatsAndPicksPixels) {
  Image source = filled_canvas(2, 2, {0, 0, 0, 255});
  fill_rounded_rect(source.get(), {1, 0, 1, 1}, 0, {255, 0, 0, 255});
  // Each source pixel becomes a block of 3 × 2, so the red one at (1, 0) fills x 3 to 5 and y 0 to
  // 1.
  const Image big = scale_nearest(source.get(), 6, 4);
  EXPECT_EQ(count_pixels(big.get(), {3, 0, 3, 2},
                         [](Rgba c) {
                           return c == Rgba{255, 0, 0, 255};
                         }),
            6);
  EXPECT_EQ(count_pixels(big.get(), whole(big.get()), [](Rgba c) { return c.r == 255; }), 6);
  // Whichever pixel is picked from a block has the block's colour, so shrinking must restore the
  // source.
  const Image small = scale_nearest(big.get(), 2, 2);
  EXPECT_TRUE(testing::same_pixels(small.get(), source.get()));
}

TEST(ScaleNearest, ReadsAWindowSurface) {
  const Image window = testing::window_like_canvas(4, 4, {9, 8, 7, 255});
  const Image copy = scale_nearest(window.get(), 2, 2);
  EXPECT_EQ(pixel_at(copy.get(), 1, 1), (Rgba{9, 8, 7, 255}));
}

}  // namespace
}  // namespace pallion::ui
