#include <gtest/gtest.h>

#include "ui/front_view.hpp"
#include "ui/surface_helpers.hpp"

namespace pallion::ui {
namespace {

struct PulseCase {
  std::uint64_t ms;
  std::uint8_t alpha;
};

TEST(StatusDot, HaloAlphaPulsesWithTheClock) {
  std::uint64_t now = 0;
  FrontView view({.milliseconds = [&] { return now; }});
  // 60 + 50 sin(3t), rounded: 0.52 s is near the crest, π/3 s back at 60,
  // π/2 s at the trough.
  const PulseCase cases[] = {{0, 60}, {520, 110}, {1047, 60}, {1571, 10}, {100, 75}};
  for (const PulseCase& c : cases) {
    now = c.ms;
    // A transparent canvas shows the halo's own alpha where no dot lies under it.
    const Image canvas = make_image(1280, 720);
    view.begin(canvas.get(), Point{-1, -1});
    view.status_dot(200, 300, SUCCESS, "Online");
    EXPECT_EQ(pixel_at(canvas.get(), 200 + 8, 300), with_alpha(SUCCESS, c.alpha)) << c.ms << " ms";
    EXPECT_EQ(pixel_at(canvas.get(), 200, 300 - 10), with_alpha(SUCCESS, c.alpha)) << c.ms;
    EXPECT_EQ(pixel_at(canvas.get(), 200, 300 - 11).a, 0) << "beyond the halo's radius";
  }
}

TEST(StatusDot, DotIsSolidUnderTheHaloAndLabelSitsRight) {
  std::uint64_t now = 0;
  FrontView view({.milliseconds = [&] { return now; }});
  const Image canvas = testing::filled_canvas(1280, 720);
  view.begin(canvas.get(), Point{-1, -1});
  const Rect label = view.status_dot(200, 300, DANGER, "Offline");
  EXPECT_EQ(label.x, 212);
  EXPECT_EQ(label.y, 291);
  // Dot colour under a halo of the same colour stays the colour.
  EXPECT_EQ(pixel_at(canvas.get(), 200, 300), opaque(DANGER));
  EXPECT_EQ(pixel_at(canvas.get(), 205, 300), opaque(DANGER));
  EXPECT_NE(pixel_at(canvas.get(), 206, 300), opaque(DANGER));
  EXPECT_NE(pixel_at(canvas.get(), 206, 300), testing::BACKDROP) << "the halo tints around it";
  EXPECT_TRUE(view.hit_boxes().empty()) << "a status dot is not a control";
}

}  // namespace
}  // namespace pallion::ui
