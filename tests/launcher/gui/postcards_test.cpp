/*
 * The checks here cover a slide show of postcards: how a card is scaled and panned, how it is
 * painted and shaded, and when one card gives way to the next. Most tests write small PNGs into a
 * temporary folder, build Postcards from a JSON list of scenes and a hand-set clock, and read back
 * single pixels. Drawing reads the clock and moves the show on, cards and motes alike, so the
 * clock is set before each draw and times only go forward. The geometry, frame and shade tests
 * pass card, age or size directly and need no clock steps.
 */
#include "launcher/gui/postcards.hpp"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <fstream>

#include "launcher/gui/postcard_frame.hpp"
#include "launcher/gui/postcard_shade.hpp"
#include "launcher/gui/scene_images.hpp"
#include "support/temp_folder.hpp"
#include "ui/composition.hpp"
#include "ui/surface_helpers.hpp"

namespace pallion::launcher::gui {
namespace {

using testing::coded_image;
using testing::coded_pixel;
using testing::ManualClock;
using testing::solid_image;
using ui::pixel_at;
using ui::Rgba;

// A card stays in view for one more FADE after its SECONDS, while the next one appears. The pan
// must outlast that, or the outgoing card would come to rest before it is gone.
constexpr double PAN = Postcards::SECONDS + 2 * Postcards::FADE;

// With null names the key is left out altogether, so a test can tell a scene without names from
// one with an empty list of them.
Json scene(const std::string& file, Json names = nullptr) {
  Json s = {{"file", file}};
  if (!names.is_null()) s["names"] = std::move(names);
  return s;
}

ui::Image window_canvas(int w, int h) {
  return ui::testing::window_like_canvas(w, h, {0, 0, 0, 255});
}

// Motes that sit in the canvas's top-left corner, out of the way of the
// pixels a test looks at.
Postcards::Random corner_motes() {
  // Mote positions are these numbers times the canvas size, so zeros put every mote at (0, 0).
  return [] { return 0.0; };
}

// The view is the canvas measured in image pixels, canvas / zoom, and the room is what the image
// has beyond it, which is how far the pan can travel.
struct ViewCase {
  std::pair<int, int> image;
  std::pair<int, int> canvas;
  int zoom;
  double view_w, view_h, room_w, room_h;
};

TEST(CardView, ZoomsByAWholeFactorOfAtLeastTwo) {
  // The zoom is the smallest whole number that covers the canvas both ways, but never below 2. For
  // 100×60 on 960×540 the ratios are 9.6 and 9, so the zoom is 10, the view 96 × 54 and the room 4
  // × 6. An image larger than the canvas is still doubled, and one that fits exactly at 2 has no
  // room to pan.
  const ViewCase cases[] = {
      {{640, 360}, {960, 540}, 2, 480, 270, 160, 90},
      {{1920, 1080}, {1280, 720}, 2, 640, 360, 1280, 720},
      {{640, 360}, {1280, 720}, 2, 640, 360, 0, 0},
      {{100, 60}, {960, 540}, 10, 96, 54, 4, 6},
      {{500, 500}, {1280, 720}, 3, 1280 / 3.0, 240, 500 - 1280 / 3.0, 260},
  };
  for (const ViewCase& c : cases) {
    const CardView v = card_view(c.image, c.canvas, 0, 0, PAN);
    SCOPED_TRACE(::testing::Message() << c.image.first << "x" << c.image.second << " on "
                                      << c.canvas.first << "x" << c.canvas.second);
    EXPECT_EQ(v.zoom, c.zoom);
    EXPECT_DOUBLE_EQ(v.view_w, c.view_w);
    EXPECT_DOUBLE_EQ(v.view_h, c.view_h);
    EXPECT_DOUBLE_EQ(v.room_w, c.room_w);
    EXPECT_DOUBLE_EQ(v.room_h, c.room_h);
  }
}

// Expected top-left corner of the view, in image pixels, for a card number and its age in seconds.
struct PanCase {
  std::int64_t card;
  double age;
  double x, y;
};

TEST(CardView, EvenCardsPanFromBottomLeftAndOddCardsBack) {
  // A 640×360 image on 960×540 has 160 × 90 pixels of room.
  const PanCase cases[] = {
      {0, 0, 0, 90},   {0, PAN, 160, 0}, {0, PAN * 2, 160, 0}, {0, PAN / 2, 80, 45}, {1, 0, 160, 0},
      {1, PAN, 0, 90}, {-1, 0, 160, 0},  {2, -5, 0, 90},       {3, PAN / 2, 80, 45},
  };
  // Ages outside 0 to PAN stay at the ends of the path: age −5 gives the start and PAN × 2 the
  // end. Card −1 counts as odd, so a plain remainder compared with 1 would fail here, as −1 % 2 is
  // −1 in C++.
  for (const PanCase& c : cases) {
    const CardView v = card_view({640, 360}, {960, 540}, c.card, c.age, PAN);
    EXPECT_NEAR(v.x, c.x, 1e-9) << "card " << c.card << " at " << c.age;
    EXPECT_NEAR(v.y, c.y, 1e-9) << "card " << c.card << " at " << c.age;
  }
}

TEST(CardView, FractionalViewShiftsByWholeScreenPixels) {
  // 100×60 on 960×540: zoom 10, room 4 × 6. A quarter of the way the eased
  // progress is 0.15625: x = 0.625, y = 5.0625.
  const CardView v = card_view({100, 60}, {960, 540}, 0, PAN / 4, PAN);
  // The whole part of the position picks the first image pixel, and the fraction times the zoom
  // becomes the shift on screen. That lets the pan move in steps of one screen pixel instead of
  // jumping by ten.
  EXPECT_EQ(v.crop_x, 0);
  EXPECT_EQ(v.crop_y, 5);
  EXPECT_EQ(v.shift_x, 6);  // 6.25 rounded
  EXPECT_EQ(v.shift_y, 1);  // 0.625 rounded
  EXPECT_EQ(v.crop_w, 97);  // the 96 pixels in view and one more
  EXPECT_EQ(v.crop_h, 55);  // 54 + 1, which the image's last row limits
}

TEST(PostcardFrame, EnlargesTheCropByNearestNeighbour) {
  TempFolder art;
  coded_image(100, 60, art.path() / "coded.png");
  // The clock object is a temporary, but its source shares ownership of the time and so stays
  // valid for the postcards.
  Postcards cards(art.path(), Json::array({scene("coded.png")}), ManualClock(5).source());
  const ui::Image f = cards.frame(0, {960, 540}, PAN / 4);
  // Screen pixel (X, Y) shows image pixel ((X + 6) / 10, 5 + (Y + 1) / 10).
  EXPECT_EQ(pixel_at(f.get(), 0, 0), coded_pixel(0, 5));
  EXPECT_EQ(pixel_at(f.get(), 3, 8), coded_pixel(0, 5));
  // Pixels 3 and 4 lie on either side of an edge: (3 + 6) / 10 is 0 and (4 + 6) / 10 is 1. Any
  // smoothing between image pixels would give a colour that no coded pixel has.
  EXPECT_EQ(pixel_at(f.get(), 4, 8), coded_pixel(1, 5));
  EXPECT_EQ(pixel_at(f.get(), 4, 9), coded_pixel(1, 6));
  EXPECT_EQ(pixel_at(f.get(), 959, 539), coded_pixel(96, 59));
}

TEST(PostcardFrame, ShowsTheImageCornersAtTheEndsOfThePan) {
  TempFolder art;
  coded_image(640, 360, art.path() / "coded.png");
  Postcards cards(art.path(), Json::array({scene("coded.png")}), ManualClock(5).source());
  const ui::Image start = cards.frame(0, {960, 540}, 0);
  // At zoom 2 the view is 480 × 270, so the start shows columns 0–479 and rows 90–359, and the end
  // columns 160–639 and rows 0–269. The last screen pixel proves that the crop stops at the
  // image's edge.
  EXPECT_EQ(pixel_at(start.get(), 0, 0), coded_pixel(0, 90));
  EXPECT_EQ(pixel_at(start.get(), 1, 1), coded_pixel(0, 90));
  EXPECT_EQ(pixel_at(start.get(), 959, 539), coded_pixel(479, 359));
  const ui::Image end = cards.frame(0, {960, 540}, PAN);
  EXPECT_EQ(pixel_at(end.get(), 0, 0), coded_pixel(160, 0));
  EXPECT_EQ(pixel_at(end.get(), 959, 539), coded_pixel(639, 269));
  // Card 1 is the same image travelling the other way.
  const ui::Image odd = cards.frame(1, {960, 540}, 0);
  EXPECT_TRUE(ui::testing::same_pixels(odd.get(), end.get()));
}

TEST(PostcardFrame, TranslucentArtLiesOverTheDarkBehindTheCards) {
  TempFolder art;
  // The pixels are white with alpha 0, so ignoring the alpha would show up as white.
  solid_image(64, 36, {255, 255, 255, 0}, art.path() / "clear.png");
  Postcards cards(art.path(), Json::array({scene("clear.png")}), ManualClock(5).source());
  const ui::Image f = cards.frame(0, {1280, 720}, 0);
  EXPECT_EQ(pixel_at(f.get(), 640, 360), (Rgba{4, 8, 20, 255}));
}

TEST(PostcardShade, FallsFromTheLeftEdgeAndRisesTowardTheBottom) {
  struct Case {
    int w, h, x, y, alpha;
  };
  // The strips are 4 pixels wide and fade out at 55% of the width, 704 of 1280 or 528 of 960. The
  // pairs at x 3 and 4, and at 700 and 704, sit on strip edges. On the right side only the bands
  // count, growing from 0 at row 396 to 199 in the last row of a 720-high canvas.
  const Case cases[] = {
      {1280, 720, 0, 0, 170},    {1280, 720, 3, 100, 170},    {1280, 720, 4, 100, 169},
      {1280, 720, 700, 0, 1},    {1280, 720, 704, 0, 0},      {1280, 720, 1279, 396, 0},
      {1280, 720, 1279, 398, 1}, {1280, 720, 1279, 719, 199}, {960, 540, 0, 0, 170},
      {960, 540, 528, 100, 0},   {960, 540, 524, 100, 1},     {960, 540, 959, 538, 198},
  };
  for (const Case& c : cases) {
    const ui::Image shade = make_shade(c.w, c.h);
    const Rgba p = pixel_at(shade.get(), c.x, c.y);
    EXPECT_EQ(p.a, c.alpha) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    // A wholly transparent pixel shows no colour, so its colour is left unchecked.
    if (p.a > 0) {
      EXPECT_EQ((Rgba{p.r, p.g, p.b, 255}), (Rgba{4, 10, 30, 255}));
    }
  }
  // In the bottom-left corner the bands lie over the strips: 170 and 199
  // together give 170 + 199 − 170 × 199 / 255.
  const ui::Image shade = make_shade(1280, 720);
  EXPECT_EQ(pixel_at(shade.get(), 0, 719).a, 236);
}

TEST(PostcardShade, ItsClearPartIsWhollyTransparent) {
  struct Case {
    int w, h;
    ui::Rect clear;
  };
  // The odd size tests the rounding: 55% of 1001 is 550.55, and the clear part starts at the next
  // strip, 552. Its height is rounded down, from 183.15 to 182, so that it never takes in a shaded
  // row.
  for (const Case& c : {Case{1280, 720, {704, 0, 576, 396}}, Case{960, 540, {528, 0, 432, 296}},
                        Case{1001, 333, {552, 0, 449, 182}}}) {
    EXPECT_EQ(clear_part_of_shade(c.w, c.h), c.clear) << c.w << "x" << c.h;
    const ui::Image shade = make_shade(c.w, c.h);
    EXPECT_EQ(ui::testing::count_pixels(shade.get(), c.clear, [](Rgba p) { return p.a != 0; }), 0);
    // Just outside it the shade begins.
    EXPECT_GT(pixel_at(shade.get(), c.clear.x - 1, 0).a, 0);
    EXPECT_GT(pixel_at(shade.get(), c.w - 1, c.h - 1).a, 0);
  }
}

// Painting a card straight onto the canvas must give the same pixels as making a full frame and
// composing that, or the picture would jump wherever one way takes over from the other.
TEST(PostcardFrame, BlendingACardMatchesPaintingItAndComposingIt) {
  TempFolder art;
  coded_image(100, 60, art.path() / "coded.png");
  Postcards cards(art.path(), Json::array({scene("coded.png")}), ManualClock(5).source());
  // Full, middle and almost no opacity: a difference in rounding shows most easily at the low end.
  for (std::uint8_t opacity : {std::uint8_t(255), std::uint8_t(128), std::uint8_t(3)}) {
    const ui::Image expected = ui::testing::window_like_canvas(960, 540, {200, 100, 50, 255});
    const ui::Image card = cards.frame(1, {960, 540}, PAN / 3);
    ui::compose(expected.get(), card.get(), 0, 0, opacity);
    const ui::Image blended = ui::testing::window_like_canvas(960, 540, {200, 100, 50, 255});
    // The same image as the postcards hold, read back from the file.
    const ui::Image loaded(IMG_Load((art.path() / "coded.png").string().c_str()));
    // IMG_Load returns whatever pixel format suits the file, so the image is converted to ARGB8888
    // before blending.
    ui::Image argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    blend_card(blended.get(), argb.get(), card_view({100, 60}, {960, 540}, 1, PAN / 3, PAN),
               opacity);
    EXPECT_TRUE(ui::testing::same_pixels(blended.get(), expected.get())) << int(opacity);
  }
}

TEST(Postcards, ShadeIsBuiltOncePerCanvasSize) {
  TempFolder art;
  solid_image(64, 36, {200, 0, 0, 255}, art.path() / "red.png");
  Postcards cards(art.path(), Json::array({scene("red.png")}), ManualClock(5).source());
  SDL_Surface* first = cards.shade({1280, 720});
  // The same pointer means that the second call reused the surface. The postcards keep ownership,
  // so the test does not free it.
  EXPECT_EQ(cards.shade({1280, 720}), first);
  SDL_Surface* smaller = cards.shade({960, 540});
  EXPECT_EQ(smaller->w, 960);
  EXPECT_EQ(pixel_at(smaller, 528, 0).a, 0);
}

TEST(Postcards, SkipsScenesThatDoNotLoadAndKeepsTheOthersNames) {
  TempFolder art;
  solid_image(64, 36, {200, 0, 0, 255}, art.path() / "red.png");
  solid_image(64, 36, {0, 0, 200, 255}, art.path() / "blue.png");
  std::ofstream(art.path() / "broken.png") << "not an image";
  const Json scenes = Json::array({
      scene("missing.png", {{"en", "Nowhere"}}),
      scene("red.png", {{"en", "Red Harbour"}, {"pt-BR", "Porto Vermelho"}}),
      "not an object",
      Json{{"names", {{"en", "No file"}}}},
      scene("broken.png", {{"en", "Broken"}}),
      scene("../red.png", {{"en", "Outside the art folder"}}),
      scene("blue.png"),
  });
  ManualClock clock(100);
  Postcards cards(art.path(), scenes, clock.source(), corner_motes());
  // Only red and blue remain. A bad entry is dropped without an exception, and its names go with
  // it, so the names of later scenes do not slip onto the wrong card.
  ASSERT_EQ(cards.loaded(), 2u);
  EXPECT_EQ(cards.current(), (Json{{"en", "Red Harbour"}, {"pt-BR", "Porto Vermelho"}}));
  const ui::Image canvas = window_canvas(1280, 720);
  // The first card's time counts from the clock's value at construction, 100, not from zero.
  clock.set(100 + Postcards::SECONDS);
  cards.draw(canvas.get());
  EXPECT_EQ(cards.index(), 1);
  EXPECT_EQ(cards.current(), Json::object());  // the blue card has no names
}

TEST(Postcards, WithoutScenesPaintsPlainNavyAndNamesNothing) {
  TempFolder art;
  // An empty list, a list where nothing loads and a null all have to end in the same state.
  for (const Json& scenes : {Json::array(), Json::array({scene("missing.png")}), Json(nullptr)}) {
    ManualClock clock(0);
    Postcards cards(art.path(), scenes, clock.source());
    EXPECT_EQ(cards.current(), Json::object());
    const ui::Image canvas = window_canvas(960, 540);
    for (double t : {0.0, 13.0, 30.0}) {
      clock.set(t);
      cards.draw(canvas.get());
      // An empty rectangle means that no pixel differs from the navy, so neither shade nor motes
      // were painted over it.
      EXPECT_EQ(ui::testing::changed_area(canvas.get(), {6, 12, 34, 255}), ui::Rect{});
    }
    EXPECT_TRUE(cards.motes().empty());
  }
}

// The colour at (1000, 100) of a 1280×720 canvas, where the shade is clear
// and the corner motes never reach.
Rgba clear_spot(Postcards& cards, ManualClock& clock, double t) {
  // Each reading gets a fresh canvas, but the draw still advances the cards, so callers must ask
  // for times in rising order.
  const ui::Image canvas = window_canvas(1280, 720);
  clock.set(t);
  cards.draw(canvas.get());
  return pixel_at(canvas.get(), 1000, 100);
}

TEST(Postcards, EachCardFadesInOverThePreviousOne) {
  TempFolder art;
  solid_image(64, 36, {200, 0, 0, 255}, art.path() / "red.png");
  solid_image(64, 36, {0, 0, 200, 255}, art.path() / "blue.png");
  const Json scenes = Json::array({scene("red.png"), scene("blue.png")});
  ManualClock clock(50);  // a clock that counts from the system's start
  Postcards cards(art.path(), scenes, clock.source(), corner_motes());
  // The first card fades in over the last one too.
  EXPECT_EQ(clear_spot(cards, clock, 50), (Rgba{0, 0, 200, 255}));
  // Halfway: the outgoing card's opacity is 255 × 0.5, rounded to 128.
  EXPECT_EQ(clear_spot(cards, clock, 50 + Postcards::FADE / 2), (Rgba{100, 0, 100, 255}));
  // The outgoing card lies on top and thins out: at the start it covers everything, halfway 200 ×
  // 128 / 255 leaves 100 of each colour, and after FADE it is gone.
  EXPECT_EQ(clear_spot(cards, clock, 50 + Postcards::FADE), (Rgba{200, 0, 0, 255}));
  // The index has already moved to 1, yet the red card still covers the blue at full strength. The
  // fade begins with the change and does not end there.
  EXPECT_EQ(clear_spot(cards, clock, 50 + Postcards::SECONDS), (Rgba{200, 0, 0, 255}));
  EXPECT_EQ(cards.index(), 1);
  EXPECT_EQ(clear_spot(cards, clock, 62 + Postcards::FADE), (Rgba{0, 0, 200, 255}));
}

TEST(Postcards, ClockFromZeroShowsTheFirstCardWithoutAFade) {
  TempFolder art;
  solid_image(64, 36, {200, 0, 0, 255}, art.path() / "red.png");
  solid_image(64, 36, {0, 0, 200, 255}, art.path() / "blue.png");
  ManualClock clock(0);
  Postcards cards(art.path(), Json::array({scene("red.png"), scene("blue.png")}), clock.source(),
                  corner_motes());
  // In the test that starts at 50 this first reading is blue, the last card. With a clock at 0
  // there is nothing to fade from, so red shows at once.
  EXPECT_EQ(clear_spot(cards, clock, 0), (Rgba{200, 0, 0, 255}));
  EXPECT_EQ(clear_spot(cards, clock, 0.5), (Rgba{200, 0, 0, 255}));
  // The second card does fade in: at its start the first still covers it.
  EXPECT_EQ(clear_spot(cards, clock, 12), (Rgba{200, 0, 0, 255}));
}

TEST(Postcards, ALateFrameAdvancesOneCardAndStartsItThen) {
  TempFolder art;
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    solid_image(64, 36, {90, 90, 90, 255}, art.path() / name);
  }
  const Json scenes = Json::array({scene("a.png", {{"en", "A"}}), scene("b.png", {{"en", "B"}}),
                                   scene("c.png", {{"en", "C"}})});
  ManualClock clock(10);
  Postcards cards(art.path(), scenes, clock.source(), corner_motes());
  const ui::Image canvas = window_canvas(960, 540);
  clock.set(11.9);
  cards.draw(canvas.get());
  EXPECT_EQ(cards.index(), 0);
  // The card began at 10 and 60 seconds have passed, five times 12. The show steps once and
  // restarts the count at 70, so the next change is due at 82 and the new card gets its full time.
  clock.set(70);  // five cards' time late
  cards.draw(canvas.get());
  EXPECT_EQ(cards.index(), 1);
  EXPECT_DOUBLE_EQ(cards.started(), 70);
  EXPECT_EQ(cards.current(), (Json{{"en", "B"}}));
  clock.set(81.9);
  cards.draw(canvas.get());
  EXPECT_EQ(cards.index(), 1);
  clock.set(82);
  cards.draw(canvas.get());
  clock.set(94);
  cards.draw(canvas.get());
  // The index keeps counting past the end of the list; the scene is the index modulo the number
  // loaded, here 3 % 3 = 0.
  EXPECT_EQ(cards.index(), 3);
  EXPECT_EQ(cards.current(), (Json{{"en", "A"}}));  // round again
}

TEST(Postcards, MotesAreMadeInTheFirstFrameAndRiseBackFromTheBottom) {
  TempFolder art;
  solid_image(64, 36, {0, 0, 0, 255}, art.path() / "black.png");
  ManualClock clock(0);
  Postcards cards(art.path(), Json::array({scene("black.png")}), clock.source());
  const ui::Image canvas = window_canvas(1280, 720);
  cards.draw(canvas.get());
  // Motes need the canvas size for their positions, so none can be made before the first draw.
  ASSERT_EQ(cards.motes().size(), Postcards::MOTES);
  for (const Mote& m : cards.motes()) {
    EXPECT_GE(m.x, 0);
    EXPECT_LT(m.x, 1280);
    EXPECT_GE(m.y, 0);
    EXPECT_LT(m.y, 720);
    EXPECT_GE(m.rise, 8);
    EXPECT_LE(m.rise, 22);
    EXPECT_GE(m.size, 1.5);
    EXPECT_LE(m.size, 3);
  }
  const std::vector<Mote> before = cards.motes();
  clock.set(0.25);
  cards.draw(canvas.get());
  ASSERT_EQ(cards.motes().size(), Postcards::MOTES);
  for (std::size_t i = 0; i < before.size(); ++i) {
    // A mote's y falls by its rise, in pixels per second, times the time since its last update.
    EXPECT_DOUBLE_EQ(cards.motes()[i].y, before[i].y - before[i].rise * 0.25);
    EXPECT_DOUBLE_EQ(cards.motes()[i].updated, 0.25);
  }
  // 100 seconds carry every mote past the top; each comes back below the
  // bottom edge.
  clock.set(100.25);
  cards.draw(canvas.get());
  // Even the slowest mote rises 8 × 100 = 800 pixels, more than the canvas is high. All return at
  // 720 + 6, however far past the top they would have gone.
  for (const Mote& m : cards.motes()) EXPECT_DOUBLE_EQ(m.y, 726);
}

TEST(Postcards, AMoteGlowsOverTheCanvas) {
  TempFolder art;
  solid_image(64, 36, {0, 0, 0, 255}, art.path() / "black.png");
  ManualClock clock(0);
  // The first mote at (1152, 216), where the shade is clear: x = 0.9 × 1280,
  // y = 0.3 × 720, size 2.25 (2 pixels), phase 3.14, which makes its opacity
  // 60 + 50 × sin(3.14), about 60. The others wait in the top-left corner.
  const std::vector<double> first{0.9, 0.3, 0.5, 0.5, 0.5};
  // The random source captures this counter by reference, so it is declared before the postcards
  // and outlives them.
  std::size_t drawn = 0;
  Postcards cards(art.path(), Json::array({scene("black.png")}), clock.source(),
                  [&] { return drawn < first.size() ? first[drawn++] : 0.0; });
  const ui::Image canvas = window_canvas(1280, 720);
  cards.draw(canvas.get());
  // Mote colour times opacity 60 over black, rounded to nearest: 120 × 60 / 255 gives 28.
  const auto glow = [](int c) { return std::uint8_t((c * 60 + 127) / 255); };
  const Rgba expected{glow(120), glow(230), glow(255), 255};
  const int y = 216;
  EXPECT_EQ(pixel_at(canvas.get(), 1152, y), expected);
  EXPECT_EQ(pixel_at(canvas.get(), 1153, y + 1), expected);
  // Two pixels along and two down are black again, so the mote is exactly 2 × 2, its size of 2.25
  // cut to whole pixels.
  EXPECT_EQ(pixel_at(canvas.get(), 1154, y), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel_at(canvas.get(), 1152, y + 2), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace pallion::launcher::gui
