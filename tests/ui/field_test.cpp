/*
 * Draws a text field on a fresh canvas and reads the result back as pixel counts, single pixels or
 * whole-canvas comparisons. The fixture owns a fake clock that the view reads through a callback,
 * so a test sets the time first, then draws, then counts. Caret, placeholder and label are told
 * apart by their exact colours: cyan, DIM and MUTED. Secret and overlong values are checked by
 * drawing the plain text they should look like and comparing both canvases.
 */
#include <gtest/gtest.h>

#include "ui/front_view.hpp"
#include "ui/surface_helpers.hpp"
#include "ui/text_render.hpp"
#include "ui/utf8_edit.hpp"

namespace pallion::ui {
namespace {

using testing::BACKDROP;
using testing::count_pixels;
using testing::filled_canvas;

constexpr Rect BOX{100, 100, 300, 44};

class FieldDrawing : public ::testing::Test {
 protected:
  // The view's clock in milliseconds. The callback reads it through this, so a change takes effect
  // without rebuilding the view.
  std::uint64_t now = 0;
  Image canvas = filled_canvas(1280, 720);
  FrontView view{{.milliseconds = [this] { return now; }}};

  // Starts from a new canvas so that counts concern one frame alone. begin must follow the
  // replacement, since it is what hands the view the new surface. The returned pointer is good
  // until the next draw replaces the canvas.
  SDL_Surface* draw(std::string_view value, bool focused, FieldOptions options = {}, Rect r = BOX) {
    canvas = filled_canvas(1280, 720);
    view.begin(canvas.get(), Point{-1, -1});
    last = view.field("login", "Conta", value, r, focused, options);
    return canvas.get();
  }
  // Cyan pixels of the caret's column, between the box's inner rows.
  int caret_pixels(int x) {
    // Skipping 10 rows at the top and bottom keeps the focused field's cyan border out of the
    // count, so a full caret gives 44 - 20 = 24.
    return count_pixels(canvas.get(), {x, BOX.y + 10, 1, BOX.h - 20},
                        [](Rgba c) { return c == opaque(CYAN); });
  }
  int dim_pixels() {
    return count_pixels(canvas.get(), BOX, [](Rgba c) { return c == opaque(DIM); });
  }

  // The rectangle the last field call returned.
  Rect last;
};

TEST_F(FieldDrawing, Caret_BlinksInHalfSeconds) {
  struct Phase {
    std::uint64_t ms;
    bool shown;
  };
  // The caret shows while ms / 500, rounded down, is odd: 999 gives 1 and shows, 2001 gives 4 and
  // hides. It is hidden at time 0.
  const Phase phases[] = {{0, false},    {499, false},  {500, true},  {999, true},
                          {1000, false}, {1499, false}, {1500, true}, {2001, false}};
  for (const Phase& p : phases) {
    now = p.ms;
    draw("", true);
    // An empty focused field has its caret at r.x + s(14), two pixels wide.
    EXPECT_EQ(caret_pixels(BOX.x + 14), p.shown ? BOX.h - 20 : 0) << p.ms << " ms";
    EXPECT_EQ(caret_pixels(BOX.x + 13), p.shown ? BOX.h - 20 : 0) << p.ms << " ms";
    EXPECT_EQ(caret_pixels(BOX.x + 15), 0) << p.ms << " ms";
  }
}

TEST_F(FieldDrawing, Caret_FollowsTheShownText) {
  // 700 ms falls in a shown half-second, so a missing caret cannot be put down to blinking.
  now = 700;
  draw("conta", true);
  // With text the caret moves past its width and 2 pixels more; the empty field adds no such gap.
  const int x = BOX.x + 14 + text_width(view.face(17), "conta") + 2;
  EXPECT_EQ(caret_pixels(x), BOX.h - 20);
  EXPECT_EQ(caret_pixels(BOX.x + 14), 0);
}

TEST_F(FieldDrawing, Unfocused_HasNoCaret) {
  now = 700;
  draw("conta", false);
  const int x = BOX.x + 14 + text_width(view.face(17), "conta") + 2;
  EXPECT_EQ(caret_pixels(x), 0);
}

TEST_F(FieldDrawing, Placeholder_ShowsOnlyWhenEmptyAndUnfocused) {
  now = 700;
  draw("", false, {.placeholder = "seu e-mail"});
  EXPECT_GT(dim_pixels(), 20);
  EXPECT_EQ(caret_pixels(BOX.x + 14), 0);

  draw("", true, {.placeholder = "seu e-mail"});
  EXPECT_EQ(dim_pixels(), 0);
  EXPECT_EQ(caret_pixels(BOX.x + 14), BOX.h - 20);

  draw("x", false, {.placeholder = "seu e-mail"});
  EXPECT_EQ(dim_pixels(), 0);
}

TEST_F(FieldDrawing, Placeholder_IsCutByTheClipNotShortened) {
  // The box ends at x = 220 and the clip at 218, so the first count starts at 218 and the last one
  // covers the ten columns 208 to 217.
  const Rect narrow{100, 100, 120, 44};
  draw("", false, {.placeholder = "um texto de exemplo longo demais para a caixa"}, narrow);
  // The clip is the box shrunk by s(4): 2 pixels in from each side.
  EXPECT_EQ(count_pixels(canvas.get(), {narrow.right() - 2, narrow.y + 2, 400, narrow.h - 4},
                         [](Rgba c) { return c == opaque(DIM); }),
            0);
  EXPECT_EQ(count_pixels(canvas.get(), {narrow.right(), 0, 400, 720},
                         [](Rgba c) { return !(c == BACKDROP); }),
            0);
  EXPECT_GT(count_pixels(canvas.get(), {narrow.right() - 12, narrow.y, 10, narrow.h},
                         [](Rgba c) { return c == opaque(DIM); }),
            0)
      << "the placeholder runs on up to the clip";
}

TEST_F(FieldDrawing, Secret_ShowsOneBulletPerCharacter) {
  // "abc" has three bytes and "açã" five, yet both must give three bullets: characters are
  // counted, not bytes.
  for (const char* value : {"abc", "açã"}) {
    draw(value, false, {.secret = true});
    // Takes the surface out of the fixture, as the next draw would otherwise replace it.
    const Image secret = std::move(canvas);
    draw("•••", false);
    EXPECT_TRUE(testing::same_pixels(secret.get(), canvas.get())) << value;
  }
}

TEST_F(FieldDrawing, LongValue_ShowsItsLastCharacters) {
  const std::string value = "https://orvandel.example/conta/recuperar-senha?codigo=123456789";
  TTF_Font* face = view.face(17);
  // Repeats the field's shortening: whole code points go from the front until the rest fits 300 -
  // 28 = 272 pixels, the box less 14 on each side.
  std::string tail = value;
  while (text_width(face, tail) > BOX.w - 28) drop_first_code_point(tail);
  // Were nothing dropped, both drawings would get the same string and the comparison would prove
  // nothing.
  ASSERT_LT(tail.size(), value.size());
  EXPECT_EQ(value.substr(value.size() - tail.size()), tail);

  draw(value, false);
  const Image long_value = std::move(canvas);
  draw(tail, false);
  EXPECT_TRUE(testing::same_pixels(long_value.get(), canvas.get()));
}

TEST_F(FieldDrawing, Field_IsAlwaysClickableAndLabelled) {
  draw("", false);
  EXPECT_EQ(last, BOX);
  EXPECT_EQ(view.clicked({BOX.x + 1, BOX.y + 1}), "login");
  EXPECT_EQ(view.clicked({BOX.right(), BOX.y + 1}), std::nullopt);
  EXPECT_GT(count_pixels(canvas.get(), {BOX.x, BOX.y - 20, 200, 20},
                         [](Rgba c) { return c == opaque(MUTED); }),
            5)
      << "the label above the box";
}

TEST_F(FieldDrawing, Focus_ThickensTheBorderAndAddsAHalo) {
  draw("", false);
  EXPECT_EQ(pixel_at(canvas.get(), BOX.centre_x(), BOX.y), (Rgba{52, 92, 150, 255}));
  EXPECT_NE(pixel_at(canvas.get(), BOX.centre_x(), BOX.y + 1), (Rgba{52, 92, 150, 255}));
  // Three pixels below the box there is bare backdrop without focus; the same spot must be tinted
  // once the halo is drawn.
  EXPECT_EQ(pixel_at(canvas.get(), BOX.centre_x(), BOX.bottom() + 3), BACKDROP);

  draw("", true);
  EXPECT_EQ(pixel_at(canvas.get(), BOX.centre_x(), BOX.y), opaque(CYAN));
  EXPECT_EQ(pixel_at(canvas.get(), BOX.centre_x(), BOX.y + 1), opaque(CYAN));
  EXPECT_NE(pixel_at(canvas.get(), BOX.centre_x(), BOX.bottom() + 3), BACKDROP) << "halo";
}

}  // namespace
}  // namespace pallion::ui
