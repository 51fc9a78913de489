/*
 * Draws single buttons through FrontView on a canvas of known backdrop and checks the pixels, the
 * area touched and what a click would hit. Expected colours are worked out here with the same
 * gradient and blending arithmetic, so comparisons are exact rather than approximate. Samples are
 * taken near the left edge to stay clear of the label, while labels are checked by counting pixels
 * of their ink. The styles covered are primary, secondary, tab and ghost, in combinations of
 * resting, hovered, selected and disabled.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/front_view.hpp"
#include "ui/surface_helpers.hpp"
#include "ui/text_render.hpp"

namespace pallion::ui {
namespace {

using testing::BACKDROP;
using testing::changed_area;
using testing::count_pixels;
using testing::filled_canvas;

constexpr Rect BUTTON{100, 100, 280, 64};
// Lies off the canvas, so no control can count as hovered.
constexpr Point AWAY{-1, -1};
constexpr Point INSIDE{110, 110};  // on the button, away from its label

// The gradient's colour on row y of h, as the kit's builder mixes it.
Rgba gradient_row(Rgb top, Rgb bottom, int y, int h) {
  // The last row gets t = 1, and the max avoids dividing by zero at a height of one. For row 1 of
  // 64, red from 120 to 80 gives 120 - 40/63 = 119.37, so 119.
  const double t = double(y) / std::max(1, h - 1);
  auto mix = [t](int a, int b) { return std::uint8_t(std::nearbyint(a + (b - a) * t)); };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
}

// Source over the opaque backdrop.
Rgba over_backdrop(Rgba c) {
  // Adding 127 rounds to nearest instead of down: source 10 at alpha 200 over 0 gives 2127 / 255 =
  // 8, where 2000 / 255 would give 7.
  auto mix = [&](int s, int d) { return std::uint8_t((s * c.a + d * (255 - c.a) + 127) / 255); };
  return {mix(c.r, BACKDROP.r), mix(c.g, BACKDROP.g), mix(c.b, BACKDROP.b), 255};
}

class ButtonDrawing : public ::testing::Test {
 protected:
  Image canvas = filled_canvas(1280, 720);
  FrontView view;

  // Starts from a fresh canvas each time, so changed_area sees this button alone. The returned
  // surface belongs to `canvas` and is valid only until the next draw.
  SDL_Surface* draw(Point mouse, std::string_view label, ButtonOptions options) {
    canvas = filled_canvas(1280, 720);
    view.begin(canvas.get(), mouse);
    view.button("key", label, BUTTON, options);
    return canvas.get();
  }
  // Counts exact matches, so the blended edges of glyphs are left out; this is why tests ask for a
  // minimum of label pixels and not a set number.
  int pixels_of(Rgb colour, Rect area = BUTTON) {
    return count_pixels(canvas.get(), area, [&](Rgba c) { return c == opaque(colour); });
  }
};

TEST_F(ButtonDrawing, Primary_DisabledIsGreyWithoutHaloOrHitBox) {
  // The mouse is over the button on purpose: a disabled one must not take the hovered look.
  SDL_Surface* c = draw(INSIDE, "Jogar", {.style = "primary", .enabled = false});
  const Rgb top{120, 120, 130};
  const Rgb bottom{80, 80, 92};
  // Rows 1 and 62 are the first and last inside the outline, which covers row 0.
  EXPECT_EQ(pixel_at(c, BUTTON.x + 20, BUTTON.y + 1), gradient_row(top, bottom, 1, 64));
  EXPECT_EQ(pixel_at(c, BUTTON.x + 20, BUTTON.y + 62), gradient_row(top, bottom, 62, 64));
  EXPECT_EQ(pixel_at(c, BUTTON.x + 20, BUTTON.y + 32), gradient_row(top, bottom, 32, 64));
  EXPECT_EQ(pixel_at(c, BUTTON.centre_x(), BUTTON.y), (Rgba{255, 244, 200, 255})) << "outline";
  EXPECT_EQ(changed_area(c), BUTTON) << "no halo around a disabled button";
  EXPECT_GT(pixels_of({40, 40, 48}), 20) << "the grey label";
  EXPECT_EQ(pixels_of(DARK_INK), 0);
  EXPECT_TRUE(view.hit_boxes().empty());
  EXPECT_EQ(view.clicked(INSIDE), std::nullopt);
}

TEST_F(ButtonDrawing, Primary_EnabledGlowsGoldAndRegisters) {
  SDL_Surface* c = draw(AWAY, "Jogar", {.style = "primary"});
  EXPECT_EQ(pixel_at(c, BUTTON.x + 20, BUTTON.y + 1),
            gradient_row({255, 226, 120}, GOLD_DARK, 1, 64));
  EXPECT_EQ(pixel_at(c, BUTTON.x + 20, BUTTON.y + 62),
            gradient_row({255, 226, 120}, GOLD_DARK, 62, 64));
  const Rgba halo = pixel_at(c, BUTTON.x - 3, BUTTON.centre_y());
  EXPECT_GT(halo.r, BACKDROP.r + 10) << "gold halo left of the button";
  // Red must rise more than four times as much as blue: a rise of 40 in red allows less than 10 in
  // blue.
  EXPECT_GT(halo.r - BACKDROP.r, 4 * (halo.b - BACKDROP.b)) << "tinted gold, not blue";
  EXPECT_GT(pixels_of(DARK_INK), 20);
  // The click has its own position, so it lands even though the button was drawn with the mouse
  // away.
  EXPECT_EQ(view.clicked(INSIDE), "key");
}

TEST_F(ButtonDrawing, Primary_HoveredTakesTheBrighterGradient) {
  SDL_Surface* c = draw(INSIDE, "Jogar", {.style = "primary"});
  EXPECT_EQ(pixel_at(c, BUTTON.x + 20, BUTTON.y + 1),
            gradient_row({255, 240, 170}, {232, 160, 40}, 1, 64));
  EXPECT_EQ(pixel_at(c, BUTTON.x + 20, BUTTON.y + 62),
            gradient_row({255, 240, 170}, {232, 160, 40}, 62, 64));
}

TEST_F(ButtonDrawing, Disabled_ClickReachesTheControlBelow) {
  canvas = filled_canvas(1280, 720);
  view.begin(canvas.get(), AWAY);
  // This control also covers INSIDE and is drawn first. If the disabled button registered a hit
  // box, it would take the click in its place.
  view.button("below", "Below", {0, 0, 600, 400});
  view.button("play", "Play", BUTTON, {.style = "primary", .enabled = false});
  EXPECT_EQ(view.clicked(INSIDE), "below");
}

TEST_F(ButtonDrawing, Secondary_ColoursFollowHoverAndSelection) {
  struct Case {
    const char* name;
    Point mouse;
    bool selected;
    Rgba fill;
    Rgb border;
  };
  // Selection wins over hover: the last two cases expect the same fill and border.
  const Case cases[] = {
      {"resting", AWAY, false, {10, 20, 52, 200}, {64, 120, 190}},
      {"hovered", INSIDE, false, {14, 30, 72, 215}, CYAN},
      {"selected", AWAY, true, {24, 60, 120, 230}, CYAN},
      {"selected and hovered", INSIDE, true, {24, 60, 120, 230}, CYAN},
  };
  for (const Case& k : cases) {
    SDL_Surface* c = draw(k.mouse, "EN", {.selected = k.selected});
    // The fill is translucent, so its expected colour is blended with the backdrop; the border one
    // line down is opaque and compared as it is.
    EXPECT_EQ(pixel_at(c, BUTTON.x + 12, BUTTON.centre_y()), over_backdrop(k.fill)) << k.name;
    EXPECT_EQ(pixel_at(c, BUTTON.x, BUTTON.centre_y()), opaque(k.border)) << k.name;
    EXPECT_EQ(changed_area(c), BUTTON) << k.name;
    EXPECT_GT(pixels_of(INK), 5) << k.name;
  }
}

TEST_F(ButtonDrawing, Secondary_DisabledHasADimLabelAndNoHover) {
  SDL_Surface* c = draw(INSIDE, "Reparar", {.enabled = false});
  // The border keeps its resting colour under the mouse, where an enabled button would turn cyan.
  EXPECT_EQ(pixel_at(c, BUTTON.x, BUTTON.centre_y()), (Rgba{64, 120, 190, 255}));
  EXPECT_GT(pixels_of(DIM), 5);
  EXPECT_EQ(pixels_of(INK), 0);
  EXPECT_TRUE(view.hit_boxes().empty());
}

TEST_F(ButtonDrawing, Tab_LooksExactlyLikeSecondary) {
  for (const auto& [mouse, selected] :
       {std::pair{AWAY, false}, std::pair{INSIDE, false}, std::pair{AWAY, true}}) {
    draw(mouse, "Notícias", {.selected = selected, .style = "secondary"});
    // Moved out because the next draw replaces `canvas`, and both pictures are needed for the
    // comparison.
    const Image secondary = std::move(canvas);
    draw(mouse, "Notícias", {.selected = selected, .style = "tab"});
    EXPECT_TRUE(testing::same_pixels(secondary.get(), canvas.get()));
  }
}

TEST_F(ButtonDrawing, Label_TooWideLosesCharactersWithoutEllipsis) {
  const std::string label = "Verificar e reparar todos os arquivos";
  TTF_Font* face = view.face(16);
  // The label may use the button's width less 12 pixels, so 280 - 12 = 268.
  const int room = BUTTON.w - 12;
  ASSERT_GT(text_width(face, label), room);
  std::string fitting = label;
  while (text_width(face, fitting) > room) fitting.pop_back();  // ASCII label

  draw(AWAY, label, {});
  const Image cut = std::move(canvas);
  draw(AWAY, fitting, {});
  // Drawing the longest prefix that fits must give the same picture, which an ellipsis or a
  // different cut would break.
  EXPECT_TRUE(testing::same_pixels(cut.get(), canvas.get()));
}

TEST_F(ButtonDrawing, Label_IsCentredOnTheButton) {
  SDL_Surface* c = draw(AWAY, "PT", {.style = "ghost"});
  TTF_Font* face = view.face(16);
  const int tw = text_width(face, "PT");
  const int th = TTF_FontHeight(face);
  // A resting ghost button has no box or border, so the changed area is the label alone.
  const Rect drawn = changed_area(c);
  EXPECT_GE(drawn.x, BUTTON.centre_x() - tw / 2);
  EXPECT_LE(drawn.right(), BUTTON.centre_x() - tw / 2 + tw);
  EXPECT_GE(drawn.y, BUTTON.centre_y() - th / 2);
  EXPECT_LE(drawn.bottom(), BUTTON.centre_y() - th / 2 + th);
}

TEST_F(ButtonDrawing, Ghost_HoveredIsCyanAndUnderlined) {
  draw(INSIDE, "Suporte", {.style = "ghost"});
  TTF_Font* face = view.face(16);
  const int tw = text_width(face, "Suporte");
  const int th = TTF_FontHeight(face);
  const int y = BUTTON.centre_y() + th / 2;
  // The line runs from centre - tw/2 to centre + tw/2 with both ends included: tw = 60 and tw = 61
  // both give 61 pixels.
  const Rect underline{BUTTON.centre_x() - tw / 2, y, tw / 2 * 2 + 1, 1};
  EXPECT_EQ(pixels_of(CYAN, underline), underline.w);
  EXPECT_GT(pixels_of(CYAN), underline.w + 10) << "the label itself is cyan";
  EXPECT_EQ(pixels_of(MUTED), 0);
  EXPECT_EQ(view.clicked(INSIDE), "key");
}

TEST_F(ButtonDrawing, Ghost_SelectedIsCyanBoldWithoutUnderline) {
  draw(AWAY, "Suporte", {.style = "ghost"});
  const Rect plain = changed_area(canvas.get());
  EXPECT_GT(pixels_of(MUTED), 10);
  EXPECT_EQ(pixels_of(CYAN), 0);

  const Rect bold = changed_area(draw(AWAY, "Suporte", {.selected = true, .style = "ghost"}));
  EXPECT_GT(bold.w, plain.w) << "bold is wider";
  EXPECT_GT(pixels_of(CYAN), 10);
  const int th = TTF_FontHeight(view.face(16, true));
  const int y = BUTTON.centre_y() + th / 2;
  // The whole canvas row is searched, and a limit of half the label's width leaves room for stray
  // glyph pixels while still catching an underline.
  EXPECT_LT(pixels_of(CYAN, {0, y, 1280, 1}), text_width(view.face(16, true), "Suporte") / 2)
      << "no underline";
}

}  // namespace
}  // namespace pallion::ui
