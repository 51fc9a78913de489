/*
 * Checks the images behind panels and buttons: rounded bodies with border and halo, and vertical
 * gradients. The view builds them on request and keeps them in one cache keyed by their arguments,
 * so equal requests share an image and images_built tells a build from a hit. Pixels are read from
 * the returned images directly, before any blending with a canvas. The cache tests depend on the
 * order of requests, since the size limit is applied when a rounded image is built.
 */
#include <gtest/gtest.h>

#include "ui/front_view.hpp"
#include "ui/surface_helpers.hpp"

namespace pallion::ui {
namespace {

using testing::count_pixels;
using testing::filled_canvas;

constexpr Rgba CLEAR{0, 0, 0, 0};

class GlassImages : public ::testing::Test {
 protected:
  Image canvas = filled_canvas(1280, 720);
  FrontView view;
  // At 1280 by 720 the unit is 1, so the sizes in the tests are plain pixels.
  void SetUp() override { view.begin(canvas.get(), Point{-1, -1}); }
};

TEST_F(GlassImages, Rounded_WithoutGlowIsTheBodyAlone) {
  const Rgba fill{9, 18, 48, 214};
  const Rgba border{72, 196, 255, 150};
  const GlassImage g = view.rounded({100, 60}, 12, fill, border, 2);
  ASSERT_EQ(g.pad, 0);
  ASSERT_EQ(g.image->w, 100);
  ASSERT_EQ(g.image->h, 60);
  SDL_Surface* img = g.image.get();
  // The fill keeps its alpha of 214: colours are written into the image as given, not blended.
  EXPECT_EQ(pixel_at(img, 50, 30), fill);
  EXPECT_EQ(pixel_at(img, 50, 0), border);
  EXPECT_EQ(pixel_at(img, 50, 1), border);
  EXPECT_EQ(pixel_at(img, 50, 2), fill);
  EXPECT_EQ(pixel_at(img, 99, 30), border);
  EXPECT_EQ(pixel_at(img, 0, 0), CLEAR) << "outside the rounded corner";
  EXPECT_EQ(pixel_at(img, 99, 59), CLEAR);
  // Every pixel is clear, fill or border: nothing blended at the edges.
  EXPECT_EQ(count_pixels(img, testing::whole(img),
                         [&](Rgba c) { return !(c == CLEAR || c == fill || c == border); }),
            0);
}

TEST_F(GlassImages, Rounded_GlowIsASoftHaloAroundTheBody) {
  const Rgba fill{9, 18, 48, 214};
  const Rgba glow{20, 90, 170, 70};
  const GlassImage g = view.rounded({200, 100}, 14, fill, std::nullopt, 1, glow);
  // The pad is the room for the halo on each side: 200 + 2 × 18 = 236 wide and 100 + 2 × 18 = 136
  // high, with the body starting at (18, 18).
  ASSERT_EQ(g.pad, 18);
  ASSERT_EQ(g.image->w, 236);
  ASSERT_EQ(g.image->h, 136);
  SDL_Surface* img = g.image.get();
  EXPECT_EQ(pixel_at(img, 18 + 100, 18 + 50), fill) << "the body is written over the halo";
  EXPECT_EQ(pixel_at(img, 0, 0).a, 0) << "the far corner stays clear";
  // Left of the body's middle, the halo fades out with distance.
  int last_alpha = 255;
  // Walks outwards along the body's middle row, from the column next to the body to near the
  // image's edge. Equal neighbours are allowed; the strict drop is checked at the end.
  for (int x = 17; x >= 2; x -= 3) {
    const Rgba c = pixel_at(img, x, 68);
    EXPECT_LE(c.a, last_alpha) << x;
    last_alpha = c.a;
  }
  // Two pixels outside the body the halo is already weaker than the glow's alpha of 70 but keeps
  // its colour, give or take 1 for rounding.
  const Rgba near = pixel_at(img, 16, 68);
  EXPECT_GT(near.a, 15);
  EXPECT_LT(near.a, 70);
  EXPECT_NEAR(near.r, 20, 1);
  EXPECT_NEAR(near.g, 90, 1);
  EXPECT_NEAR(near.b, 170, 1);
  EXPECT_LT(pixel_at(img, 2, 68).a, near.a);
}

TEST_F(GlassImages, Rounded_PadFollowsTheScaleUnit) {
  const Image big = filled_canvas(1920, 1080);
  view.begin(big.get(), Point{-1, -1});
  // 18 at unit 1.5 is 27.
  EXPECT_EQ(view.rounded({50, 50}, 5, CLEAR, std::nullopt, 1, Rgba{1, 2, 3, 4}).pad, 27);
}

TEST_F(GlassImages, Rounded_EqualArgumentsShareOneImage) {
  const auto before = view.images_built();
  const GlassImage a = view.rounded({80, 40}, 10, {1, 2, 3, 200}, Rgba{4, 5, 6, 255}, 1);
  const GlassImage b = view.rounded({80, 40}, 10, {1, 2, 3, 200}, Rgba{4, 5, 6, 255}, 1);
  EXPECT_EQ(a.image.get(), b.image.get());
  EXPECT_EQ(view.images_built(), before + 1);
  // Differs in border width alone, which is enough to need an image of its own.
  const GlassImage other = view.rounded({80, 40}, 10, {1, 2, 3, 200}, Rgba{4, 5, 6, 255}, 2);
  EXPECT_NE(other.image.get(), a.image.get());
  EXPECT_EQ(view.images_built(), before + 2);
}

TEST_F(GlassImages, Panel_TwoOfTheSameSizeBuildOneImage) {
  view.panel({40, 40, 300, 200});
  const auto after_first = view.images_built();
  // Same size at another place: the position is no part of the cache key.
  view.panel({400, 40, 300, 200});
  EXPECT_EQ(view.images_built(), after_first);
  view.panel({400, 300, 300, 200}, {.alpha = 120});
  EXPECT_EQ(view.images_built(), after_first + 1) << "another alpha is another image";
}

TEST_F(GlassImages, Rounded_MoreThan160EntriesEmptyTheCacheOnTheNextBuild) {
  // Widths 10 to 170. The limit is tested before an image is added, so the 161st build finds 160
  // entries, which is not more than 160, and empties nothing.
  for (int i = 0; i < 161; ++i) view.rounded({10 + i, 10}, 2, {1, 1, 1, 255});
  ASSERT_EQ(view.cache().size(), 161u);
  const GlassImage kept = view.rounded({10, 10}, 2, {1, 1, 1, 255});
  EXPECT_EQ(view.cache().size(), 161u) << "a hit builds nothing and empties nothing";
  // Width 500 is new, so this is a build; it finds 161 entries, clears them and leaves itself as
  // the single one.
  view.rounded({500, 10}, 2, {1, 1, 1, 255});
  EXPECT_EQ(view.cache().size(), 1u);
  // The image a caller still holds stays valid after the cache let it go.
  EXPECT_EQ(pixel_at(kept.image.get(), 5, 5), (Rgba{1, 1, 1, 255}));
}

TEST_F(GlassImages, Gradient_AddsWithoutTheLimitButRoundedEmptiesItToo) {
  // Building a gradient does not test the limit, so the cache grows past 160 to 200.
  for (int i = 0; i < 200; ++i) view.gradient({10 + i, 10}, {0, 0, 0}, {255, 255, 255}, 2);
  EXPECT_EQ(view.cache().size(), 200u);
  view.rounded({10, 10}, 2, {1, 1, 1, 255});
  EXPECT_EQ(view.cache().size(), 1u) << "the rounded build empties gradients as well";
}

TEST_F(GlassImages, Gradient_FirstAndLastRowsAreExact) {
  const Rgb top{255, 226, 120};
  const Rgb bottom{214, 138, 24};
  const auto image = view.gradient({120, 64}, top, bottom, 10);
  SDL_Surface* img = image.get();
  EXPECT_EQ(pixel_at(img, 60, 0), opaque(top));
  EXPECT_EQ(pixel_at(img, 60, 63), opaque(bottom));
  // Row 21 of 63, t = 1/3: red 255 - 41/3 = 241.33, green 226 - 88/3 = 196.67, blue 120 - 32.
  EXPECT_EQ(pixel_at(img, 60, 21), (Rgba{241, 197, 88, 255}));
  // Row 63 × 0.5 is no row; row 42: t = 2/3: 255 - 27.33 = 227.67 → 228, 226 - 58.67 = 167.33 →
  // 167, 120 - 64 = 56.
  EXPECT_EQ(pixel_at(img, 60, 42), (Rgba{228, 167, 56, 255}));
  // Columns 10 to 109 lie between the corners of radius 10, so both ends are inside the shape on
  // each row, the first and last included.
  for (int y = 0; y < 64; ++y) {
    ASSERT_EQ(pixel_at(img, 10, y), pixel_at(img, 109, y)) << "one colour a row, row " << y;
  }
}

TEST_F(GlassImages, Gradient_IsClearOutsideItsRoundedShape) {
  const auto image = view.gradient({120, 64}, {255, 226, 120}, {214, 138, 24}, 10);
  SDL_Surface* img = image.get();
  // The four corners, and (1, 1), which a radius of 10 still cuts off.
  for (Point p : {Point{0, 0}, Point{119, 0}, Point{0, 63}, Point{119, 63}, Point{1, 1}}) {
    EXPECT_EQ(pixel_at(img, p.x, p.y), CLEAR) << p.x << "," << p.y;
  }
  EXPECT_EQ(pixel_at(img, 0, 32).a, 255);
  EXPECT_EQ(pixel_at(img, 10, 0).a, 255);
  // Alpha is either 0 or 255, so the rounded edge has no softened pixels.
  EXPECT_EQ(count_pixels(img, testing::whole(img), [](Rgba c) { return c.a != 0 && c.a != 255; }),
            0);
}

TEST_F(GlassImages, Controls_WithNoRoomDrawNothing) {
  // A layout squeezed to nothing draws nothing rather than failing the frame.
  EXPECT_EQ(view.gradient({0, 0}, {1, 2, 3}, {4, 5, 6}, 5)->w, 0);
  EXPECT_EQ(view.rounded({0, 0}, 5, {1, 2, 3, 255}).image->w, 0);
  view.panel({10, 10, 0, 0}, {.glow = false});
  view.button("empty", "Jogar", {10, 10, 0, 0}, {.style = "primary"});
  view.button("flat", "Jogar", {10, 10, 0, 0});
  EXPECT_EQ(testing::changed_area(canvas.get()), Rect{}) << "an empty body casts no halo either";
  // A rectangle without width or height contains no point, not even its own origin.
  EXPECT_EQ(view.clicked({10, 10}), std::nullopt);
}

TEST_F(GlassImages, Gradient_OneRowIsTheTopColour) {
  // With one row the last row's index is 0, so the share y / (h - 1) used for taller images would
  // divide by zero; the row has to take the top colour.
  const auto image = view.gradient({30, 1}, {10, 20, 30}, {200, 200, 200}, 0);
  EXPECT_EQ(pixel_at(image.get(), 15, 0), (Rgba{10, 20, 30, 255}));
}

}  // namespace
}  // namespace pallion::ui
