/*
 * Tests what the controls rest on: the scale unit taken from the canvas size, the pointer
 * position, the hit boxes of the current frame and the store of font faces. A frame starts with
 * begin, which sets the scale and pointer and drops old hit boxes; controls drawn after it add
 * their own, and clicked searches them. Faces can be asked for without a frame, while drawing text
 * before begin throws. Canvases are plain surfaces, so no window is opened.
 */
#include "ui/front_view.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ui/surface_helpers.hpp"
#include "ui/text_render.hpp"

namespace pallion::ui {
namespace {

using testing::filled_canvas;

// The kit's tests draw on surfaces only; the dummy driver keeps SDL from
// looking for a display should anything ask for video.
class DummyVideo : public ::testing::Environment {
 public:
  // The final 0 means do not overwrite: a driver already set in the environment stays.
  void SetUp() override { SDL_setenv("SDL_VIDEODRIVER", "dummy", 0); }
};
// The initialiser registers the environment before main starts the tests. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const auto* const dummy_video = ::testing::AddGlobalTestEnvironment(new DummyVideo);

struct UnitCase {
  int w;
  int h;
  double u;
};

TEST(FrontView, Begin_GivesScaleUnitOfCanvas) {
  // The unit is the smaller of w / 1280 and h / 720, held between 0.75 and 2. So 800x600 gives
  // 0.625 and is raised to 0.75, 3840x2160 gives 3 and is cut to 2, and 1920x720 follows its
  // height to 1.
  const UnitCase cases[] = {
      {1280, 720, 1.0},  {960, 540, 0.75}, {1920, 1080, 1.5}, {800, 600, 0.75},
      {3840, 2160, 2.0}, {1920, 720, 1.0}, {1280, 1080, 1.0}, {640, 360, 0.75},
  };
  FrontView view;
  for (const UnitCase& c : cases) {
    const Image canvas = make_image(c.w, c.h);
    EXPECT_DOUBLE_EQ(view.begin(canvas.get(), Point{0, 0}), c.u) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(view.u(), c.u);
  }
}

struct ScaleCase {
  int canvas_w;
  int canvas_h;
  double value;
  int pixels;
};

TEST(FrontView, S_RoundsHalvesToEven) {
  // At unit 0.75, 14 becomes 10.5 and rounds to 10, while 18 becomes 13.5 and rounds to 14.
  // Rounding halves upwards would break the first of these.
  const ScaleCase cases[] = {
      {960, 540, 14, 10},    {960, 540, 18, 14},  {1920, 1080, 1, 2},  {1920, 1080, 5, 8},
      {1920, 1080, 3, 4},    {1280, 720, 2.5, 2}, {1280, 720, 3.5, 4}, {1280, 720, 10.5, 10},
      {1280, 720, -2.5, -2}, {960, 540, 2, 2},    {1280, 720, 14, 14}, {1920, 1080, 1.45 * 14, 30},
  };
  FrontView view;
  for (const ScaleCase& c : cases) {
    const Image canvas = make_image(c.canvas_w, c.canvas_h);
    view.begin(canvas.get(), Point{0, 0});
    EXPECT_EQ(view.s(c.value), c.pixels) << "s(" << c.value << ") at u " << view.u();
  }
}

TEST(FrontView, S_IsOneToOneBeforeAnyFrame) {
  FrontView view;
  EXPECT_EQ(view.s(17), 17);
  EXPECT_EQ(view.mouse(), (Point{-1, -1}));
}

TEST(FrontView, Clicked_LaterHitBoxWinsAndEdgesAreOutside) {
  FrontView view;
  const Image canvas = filled_canvas(1280, 720);
  view.begin(canvas.get(), Point{-1, -1});
  EXPECT_EQ(view.clicked({10, 10}), std::nullopt) << "no control drawn yet";
  // The two overlap in x 50 to 99 and y 20 to 49. There the button drawn later wins, as it is the
  // one seen on top; (99, 10) lies above that area and so still reaches the first.
  view.button("below", "Below", {0, 0, 100, 50});
  view.button("above", "Above", {50, 20, 100, 50});
  EXPECT_EQ(view.clicked({60, 30}), "above");
  EXPECT_EQ(view.clicked({10, 10}), "below");
  EXPECT_EQ(view.clicked({149, 69}), "above");
  EXPECT_EQ(view.clicked({150, 30}), std::nullopt) << "right edge";
  EXPECT_EQ(view.clicked({60, 70}), std::nullopt) << "bottom edge";
  EXPECT_EQ(view.clicked({99, 49}), "above");
  EXPECT_EQ(view.clicked({99, 10}), "below");
}

TEST(FrontView, Begin_ForgetsThePreviousFramesHitBoxes) {
  FrontView view;
  const Image canvas = filled_canvas(1280, 720);
  view.begin(canvas.get(), Point{0, 0});
  view.button("play", "Play", {0, 0, 100, 50});
  // Shows that the box was there, so that its absence after the second begin means something.
  ASSERT_EQ(view.clicked({5, 5}), "play");
  view.begin(canvas.get(), Point{0, 0});
  EXPECT_EQ(view.clicked({5, 5}), std::nullopt);
  EXPECT_TRUE(view.hit_boxes().empty());
}

TEST(FrontView, Begin_AsksThePointerOnlyWhenGivenNoPoint) {
  // Declared before the view because the callback holds a reference to it. It must stay at 1 after
  // the second begin, which brings its own point.
  int asked = 0;
  FrontView view({.pointer = [&] {
    ++asked;
    return Point{321, 123};
  }});
  const Image canvas = make_image(1280, 720);
  view.begin(canvas.get());
  EXPECT_EQ(view.mouse(), (Point{321, 123}));
  view.begin(canvas.get(), Point{5, 6});
  EXPECT_EQ(view.mouse(), (Point{5, 6}));
  EXPECT_EQ(asked, 1);
}

TEST(FrontView, Begin_RefusesACanvasItCannotDrawOn) {
  FrontView view;
  // Two bytes a pixel, with no room for 8-bit channels.
  Image rgb565 =
      adopt_surface(SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 16, SDL_PIXELFORMAT_RGB565), "565");
  EXPECT_THROW(view.begin(rgb565.get()), std::invalid_argument);
  EXPECT_THROW(view.begin(nullptr), std::invalid_argument);
}

TEST(FrontView, Text_BeforeBeginIsALogicError) {
  FrontView view;
  EXPECT_THROW(view.text("early", 0, 0), std::logic_error);
}

TEST(FrontView, Face_IsMadeOncePerSizeAndBoldness) {
  FrontView view;
  TTF_Font* regular = view.face(16);
  EXPECT_EQ(view.face(16), regular);
  TTF_Font* bold = view.face(16, true);
  EXPECT_NE(bold, regular);
  EXPECT_EQ(view.face(16, true), bold);
  EXPECT_NE(view.face(17), regular);
  // Sizes 16, 16 bold and 17 make three. The count has to come before the request for size 40
  // below, which would add a fourth.
  EXPECT_EQ(view.face_count(), 3u);
  EXPECT_EQ(TTF_GetFontStyle(bold) & TTF_STYLE_BOLD, TTF_STYLE_BOLD);
  // Style belongs to the font object, so a face shared by both would have turned bold here too.
  EXPECT_EQ(TTF_GetFontStyle(regular) & TTF_STYLE_BOLD, 0);
  EXPECT_EQ(TTF_FontHeight(view.face(40)) > TTF_FontHeight(regular), true);
}

// A file that cannot be opened gives an empty string, which the caller must check for.
std::string file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FrontView, Face_ComesFromTheGivenFontBytes) {
  // In a monospaced face a row of i is as wide as a row of m, unlike in the
  // default face, so the widths show which bytes made the face.
  std::string mono = file_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  ASSERT_FALSE(mono.empty()) << "fonts-dejavu-core provides DejaVuSansMono.ttf";
  FrontView from_bytes({.font_data = std::move(mono)});
  FrontView default_face;
  EXPECT_EQ(text_width(from_bytes.face(20), "iiiiii"), text_width(from_bytes.face(20), "mmmmmm"));
  EXPECT_LT(text_width(default_face.face(20), "iiiiii"),
            text_width(default_face.face(20), "mmmmmm"));

  // The kit keeps the bytes alive: drawing after the caller's copy is gone works.
  const Image canvas = filled_canvas(1280, 720);
  from_bytes.begin(canvas.get(), Point{0, 0});
  // Size 16 is the default at unit 1, and without a shadow the returned width is that of the text
  // alone.
  EXPECT_EQ(from_bytes.text("Korvane", 0, 0, {.shadow = false}).w,
            text_width(from_bytes.face(16), "Korvane"));
}

TEST(FrontView, Face_FailsOnBytesThatAreNoFont) {
  // Building the view accepts any bytes; the error comes when a face is first asked for.
  FrontView view({.font_data = std::string("not a font at all")});
  EXPECT_THROW(view.face(16), std::runtime_error);
}

}  // namespace
}  // namespace pallion::ui
