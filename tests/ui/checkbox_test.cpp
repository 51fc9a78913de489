/*
 * Draws a checkbox on an off-screen canvas, then checks the rectangle it returns, the clicks it
 * answers and the pixels it leaves. begin comes first because it hands the view its canvas, and
 * clicks are asked after drawing because drawing registers the hit rectangle. The pointer is given
 * as (-1, -1), which lies on no control.
 */
#include <gtest/gtest.h>

#include "ui/front_view.hpp"
#include "ui/surface_helpers.hpp"

namespace pallion::ui {
namespace {

using testing::count_pixels;
using testing::filled_canvas;

TEST(Checkbox, LabelIsPartOfTheHitRectangle) {
  const Image canvas = filled_canvas(1280, 720);
  FrontView view;
  view.begin(canvas.get(), Point{-1, -1});
  const Rect hit = view.checkbox("remember", "Lembrar de mim", false, 100, 200);
  // Draws the same label where the checkbox puts it, to learn its measured rectangle. Growing by 6
  // in all adds 3 on each side, so x goes from 100 to 97.
  const Rect label = view.text("Lembrar de mim", 130, 201, {.size = 14});  // box.right + s(10)
  // The box (100, 200, 20, 20) and the label, grown by s(6) about the centre.
  EXPECT_EQ(hit.x, 97);
  EXPECT_EQ(hit.y, 197);
  EXPECT_EQ(hit.right(), label.right() + 3);
  EXPECT_EQ(hit.bottom(), std::max(220, label.bottom()) + 3);
  EXPECT_EQ(view.clicked({label.centre_x(), label.centre_y()}), "remember");
  EXPECT_EQ(view.clicked({105, 205}), "remember");
  EXPECT_EQ(view.clicked({hit.right(), 205}), std::nullopt);
}

TEST(Checkbox, TickAndColoursFollowTheState) {
  FrontView view;
  const Rect box{100, 200, 20, 20};
  // Leaves out the one-pixel border, which is cyan too when ticked; the 18 by 18 inside then shows
  // the tick alone.
  auto cyan_in_box = [&](SDL_Surface* c) {
    return count_pixels(c, {box.x + 1, box.y + 1, box.w - 2, box.h - 2},
                        [](Rgba p) { return p == opaque(CYAN); });
  };
  const Image off = filled_canvas(1280, 720);
  view.begin(off.get(), Point{-1, -1});
  view.checkbox("remember", "Lembrar", false, box.x, box.y);
  EXPECT_EQ(cyan_in_box(off.get()), 0);
  EXPECT_EQ(pixel_at(off.get(), box.x, box.centre_y()), (Rgba{64, 120, 190, 255}));
  EXPECT_GT(count_pixels(off.get(), {box.right(), box.y - 5, 200, 30},
                         [](Rgba p) { return p == opaque(MUTED); }),
            5);

  const Image on = filled_canvas(1280, 720);
  view.begin(on.get(), Point{-1, -1});
  view.checkbox("remember", "Lembrar", true, box.x, box.y);
  EXPECT_GT(cyan_in_box(on.get()), 15) << "the tick";
  EXPECT_EQ(pixel_at(on.get(), box.x + 8, box.bottom() - 5), opaque(CYAN))
      << "the tick's low point";
  EXPECT_EQ(pixel_at(on.get(), box.x, box.centre_y()), opaque(CYAN));
  EXPECT_GT(count_pixels(on.get(), {box.right(), box.y - 5, 200, 30},
                         [](Rgba p) { return p == opaque(INK); }),
            5);
}

}  // namespace
}  // namespace pallion::ui
