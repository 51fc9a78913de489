#include <gtest/gtest.h>

#include "ui/front_view.hpp"
#include "ui/surface_helpers.hpp"

namespace pallion::ui {
namespace {

using testing::BACKDROP;
using testing::changed_area;
using testing::filled_canvas;

TEST(Panel, DrawsGlassRimHaloAndTopHighlight) {
  const Image canvas = filled_canvas(1280, 720);
  FrontView view;
  view.begin(canvas.get(), Point{-1, -1});
  const Rect r{100, 100, 400, 200};
  EXPECT_EQ(view.panel(r), r);
  SDL_Surface* c = canvas.get();
  const Rgba highlight{170, 230, 255, 255};
  EXPECT_EQ(pixel_at(c, r.x + 14, r.y + 1), highlight);
  EXPECT_EQ(pixel_at(c, r.right() - 14, r.y + 1), highlight);
  EXPECT_NE(pixel_at(c, r.x + 13, r.y + 1), highlight);
  // Glass: GLASS at alpha 214 over the backdrop.
  const auto mix = [](int glass, int back) { return (glass * 214 + back * 41 + 127) / 255; };
  EXPECT_EQ(
      pixel_at(c, r.centre_x(), r.centre_y()),
      (Rgba{std::uint8_t(mix(9, 30)), std::uint8_t(mix(18, 40)), std::uint8_t(mix(48, 50)), 255}));
  // The halo tints the backdrop just outside the rim, and not beyond the pad.
  EXPECT_NE(pixel_at(c, r.x - 3, r.centre_y()), BACKDROP);
  const Rect touched = changed_area(c);
  EXPECT_GE(touched.x, r.x - 18);
  EXPECT_LE(touched.right(), r.right() + 18);
  EXPECT_GE(touched.y, r.y - 18);
  EXPECT_LE(touched.bottom(), r.bottom() + 18);
}

TEST(Panel, WithoutGlowStaysOnItsRectangle) {
  const Image canvas = filled_canvas(1280, 720);
  FrontView view;
  view.begin(canvas.get(), Point{-1, -1});
  const Rect r{100, 100, 400, 200};
  view.panel(r, {.glow = false, .rim = GOLD});
  EXPECT_EQ(changed_area(canvas.get()), r);
  // The rim at alpha 150 in the chosen colour, on the left edge's middle.
  const auto mix = [](int rim, int back) { return (rim * 150 + back * 105 + 127) / 255; };
  EXPECT_EQ(pixel_at(canvas.get(), r.x, r.centre_y()),
            (Rgba{std::uint8_t(mix(255, 30)), std::uint8_t(mix(203, 40)), std::uint8_t(mix(72, 50)),
                  255}));
}

}  // namespace
}  // namespace pallion::ui
