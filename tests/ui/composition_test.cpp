/*
 * Checks the two ways of laying one image over another: source-over blending with an opacity, and
 * the channel-by-channel minimum. Small one-colour images go through a compose call, and single
 * pixels or the changed rectangle are compared with values worked out by hand. One test instead
 * compares two destinations, an RGBA canvas and a window-like one, pixel for pixel. Placement,
 * clipping and negative offsets are covered as well.
 */
#include "ui/composition.hpp"

#include <gtest/gtest.h>

#include "ui/shapes.hpp"
#include "ui/surface_helpers.hpp"

namespace pallion::ui {
namespace {

using testing::changed_area;
using testing::filled_canvas;

Image one_colour(int w, int h, Rgba c) {
  return filled_canvas(w, h, c);
}

// One blend: opacity scales the source's alpha before blending, so alpha 255 at opacity 150 acts
// as alpha 150.
struct OverCase {
  const char* name;
  Rgba destination;
  Rgba source;
  std::uint8_t opacity;
  Rgba expected;
};

TEST(Compose, SourceOver_Table) {
  const OverCase cases[] = {
      {"onto transparent takes the source",
       {9, 9, 9, 0},
       {200, 100, 50, 77},
       255,
       {200, 100, 50, 77}},
      {"opaque source replaces", {0, 0, 255, 255}, {255, 0, 0, 255}, 255, {255, 0, 0, 255}},
      {"half over opaque", {0, 0, 255, 255}, {255, 0, 0, 128}, 255, {128, 0, 127, 255}},
      {"transparent source leaves", {1, 2, 3, 4}, {255, 255, 255, 0}, 255, {1, 2, 3, 4}},
      {"opacity multiplies alpha", {0, 0, 0, 255}, {255, 255, 255, 255}, 150, {150, 150, 150, 255}},
      {"opacity onto transparent", {0, 0, 0, 0}, {10, 20, 30, 255}, 150, {10, 20, 30, 150}},
      {"zero opacity leaves", {5, 6, 7, 255}, {255, 255, 255, 255}, 0, {5, 6, 7, 255}},
      // Both translucent: alpha 128 + 128 × 127/255 = 192; red weighs 128×255
      // against blue 128×127.
      {"translucent over translucent", {0, 0, 255, 128}, {255, 0, 0, 128}, 255, {170, 0, 85, 192}},
  };
  // The 2 by 2 source at (1, 1) covers columns and rows 1 to 2 of the 4 by 4 destination, so (0,
  // 0) and (3, 3) must keep their colour.
  for (const OverCase& c : cases) {
    const Image dst = one_colour(4, 4, c.destination);
    const Image src = one_colour(2, 2, c.source);
    compose(dst.get(), src.get(), 1, 1, c.opacity);
    EXPECT_EQ(pixel_at(dst.get(), 1, 1), c.expected) << c.name;
    EXPECT_EQ(pixel_at(dst.get(), 0, 0), c.destination) << c.name;
    EXPECT_EQ(pixel_at(dst.get(), 3, 3), c.destination) << c.name;
  }
}

TEST(Compose, SourceOver_OntoAWindowSurfaceStaysOpaque) {
  // Half red over blue gives 255 × 128/255 = 128 red and 127 blue, and the pixel must read back
  // with alpha 255.
  const Image dst = testing::window_like_canvas(4, 4, {0, 0, 255, 255});
  const Image src = one_colour(4, 4, {255, 0, 0, 128});
  compose(dst.get(), src.get(), 0, 0);
  EXPECT_EQ(pixel_at(dst.get(), 2, 2), (Rgba{128, 0, 127, 255}));
}

TEST(Compose, SourceOver_WindowSurfaceMatchesAnOpaqueImage) {
  // The window's surface has no alpha and takes a path of its own; it must
  // give what an opaque RGBA canvas gives, for every source alpha and opacity.
  const int n = 259;  // every alpha, and a row length that is no multiple of four
  Image src = make_image(n, 3);
  // Column a gets alpha a, and columns 256 to 258 start again at 0 to 2. The colour varies along
  // with it, so a mix-up of channels or columns would show.
  for (int a = 0; a < n; ++a) {
    const auto v = static_cast<std::uint8_t>(a % 256);
    fill_rounded_rect(src.get(), {a, 0, 1, 3}, 0,
                      {std::uint8_t(255 - v), v, std::uint8_t(v / 2 + 60), v});
  }
  // 255 leaves the source alpha as it is, 150 scales it, and 1 brings even an opaque source down
  // to alpha 1, where rounding matters most.
  for (const std::uint8_t opacity : {255, 150, 1}) {
    const Image rgba = filled_canvas(n, 3, {200, 30, 90, 255});
    const Image window = testing::window_like_canvas(n, 3, {200, 30, 90, 255});
    compose(rgba.get(), src.get(), 0, 0, opacity);
    compose(window.get(), src.get(), 0, 0, opacity);
    EXPECT_TRUE(testing::same_pixels(rgba.get(), window.get())) << int(opacity);
    // Placed at an odd column, so that rows start off the four-pixel grid.
    const Image shifted_rgba = filled_canvas(n + 3, 3, {200, 30, 90, 255});
    const Image shifted_window = testing::window_like_canvas(n + 3, 3, {200, 30, 90, 255});
    compose(shifted_rgba.get(), src.get(), 3, 0, opacity);
    compose(shifted_window.get(), src.get(), 3, 0, opacity);
    EXPECT_TRUE(testing::same_pixels(shifted_rgba.get(), shifted_window.get())) << int(opacity);
  }
}

TEST(Compose, SourceOver_IsCutByTheClipAndTheEdges) {
  const Image dst = filled_canvas(20, 20);
  const Image src = one_colour(10, 10, {255, 255, 255, 255});
  // The source covers x -3 to 6 and y 2 to 11. The clip lets through x from 5 and y up to 7, which
  // leaves columns 5 to 6 and rows 2 to 7.
  const SDL_Rect clip{5, 0, 20, 8};
  SDL_SetClipRect(dst.get(), &clip);
  compose(dst.get(), src.get(), -3, 2);
  EXPECT_EQ(changed_area(dst.get()), (Rect{5, 2, 2, 6}));
  // A null rectangle resets the clip to the whole surface, so from here the surface's own edges do
  // the cutting.
  SDL_SetClipRect(dst.get(), nullptr);
  compose(dst.get(), src.get(), 15, 15);
  EXPECT_EQ(pixel_at(dst.get(), 19, 19), (Rgba{255, 255, 255, 255}));
  compose(dst.get(), src.get(), 100, -100);  // wholly outside: nothing, no fault
}

TEST(Compose, SourceOver_PlacesEachSourcePixel) {
  const Image dst = filled_canvas(10, 10);
  Image src = make_image(3, 2);
  // Source pixel (2, 1) placed at (4, 6) lands on (6, 7); the other five pixels are clear and must
  // change nothing.
  fill_rounded_rect(src.get(), {2, 1, 1, 1}, 0, {1, 2, 3, 255});
  compose(dst.get(), src.get(), 4, 6);
  EXPECT_EQ(changed_area(dst.get()), (Rect{6, 7, 1, 1}));
}

TEST(ComposeMinimum, TakesTheSmallerOfEachChannel) {
  const Image dst = one_colour(3, 3, {100, 20, 200, 90});
  const Image src = one_colour(1, 1, {50, 60, 255, 255});
  // Alpha takes part like the colours: the smaller of 90 and 255 is 90.
  compose_minimum(dst.get(), src.get(), 1, 1);
  EXPECT_EQ(pixel_at(dst.get(), 1, 1), (Rgba{50, 20, 200, 90}));
  EXPECT_EQ(pixel_at(dst.get(), 0, 1), (Rgba{100, 20, 200, 90}));

  // Unlike in source-over, a clear source is not without effect here: its zeros are the minimum of
  // all four channels.
  const Image clear = one_colour(1, 1, {0, 0, 0, 0});
  compose_minimum(dst.get(), clear.get(), 2, 2);
  EXPECT_EQ(pixel_at(dst.get(), 2, 2), (Rgba{0, 0, 0, 0}));
}

}  // namespace
}  // namespace pallion::ui
