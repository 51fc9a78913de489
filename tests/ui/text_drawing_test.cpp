#include <gtest/gtest.h>

#include "ui/front_view.hpp"
#include "ui/surface_helpers.hpp"
#include "ui/text_render.hpp"

namespace pallion::ui {
namespace {

using testing::BACKDROP;
using testing::changed_area;
using testing::filled_canvas;

// Rendered 101 pixels wide by the default face at 16 pixels.
constexpr const char* ODD_TEXT = "Server News";

// GoogleTest builds a new fixture for each test, so no canvas, scale or font state carries over.
// The default 1280 × 720 gives scale 1, where design units equal pixels.
class TextDrawing : public ::testing::Test {
 protected:
  Image canvas = filled_canvas(1280, 720);
  FrontView view;

  // A frame must be begun before drawing. The pointer is put outside the canvas.
  void SetUp() override { view.begin(canvas.get(), Point{-1, -1}); }
  void restart(int w, int h) {
    // The assignment frees the old surface the view was drawing on, so begin has to follow before
    // the view is used again.
    canvas = filled_canvas(w, h);
    view.begin(canvas.get(), Point{-1, -1});
  }
  // Takes real pixels, not design units, so a caller at another scale has to pass the scaled size.
  int width_of(const std::string& text, int pixel_size = 16) {
    return text_width(view.face(pixel_size), text);
  }
};

TEST_F(TextDrawing, Text_PlacesLeftCentreAndRight) {
  ASSERT_EQ(width_of(ODD_TEXT), 101) << "the fixture relies on this width";
  const int height = TTF_FontHeight(view.face(16));
  EXPECT_EQ(view.text(ODD_TEXT, 200, 40, {.shadow = false}), (Rect{200, 40, 101, height}));
  // The odd width tests the rounding: 200 - 50.5 = 149.5 must become 150. Right alignment needs
  // none: 200 - 101 = 99.
  EXPECT_EQ(view.text(ODD_TEXT, 200, 80, {.center = true, .shadow = false}),
            (Rect{150, 80, 101, height}));
  EXPECT_EQ(view.text(ODD_TEXT, 200, 120, {.right = true, .shadow = false}),
            (Rect{99, 120, 101, height}));
  EXPECT_EQ(view.text(ODD_TEXT, 200, 160, {.center = true, .right = true, .shadow = false}).x, 150)
      << "centre wins over right";
}

TEST_F(TextDrawing, Text_DrawsInsideItsRectangle) {
  // The shadow is off because it would reach past the rectangle, which covers the text alone.
  const Rect r = view.text(ODD_TEXT, 200, 80, {.center = true, .shadow = false});
  const Rect drawn = changed_area(canvas.get());
  EXPECT_GE(drawn.x, r.x);
  EXPECT_LE(drawn.right(), r.right());
  EXPECT_GE(drawn.y, r.y);
  EXPECT_LE(drawn.bottom(), r.bottom());
  EXPECT_GT(drawn.w, 90) << "the text itself is drawn";
  // Antialiased: between the glyphs' full ink and the backdrop there are
  // partly covered pixels.
  EXPECT_GT(testing::count_pixels(canvas.get(), r,
                                  [](Rgba c) { return !(c == BACKDROP) && !(c == opaque(INK)); }),
            0);
  EXPECT_GT(testing::count_pixels(canvas.get(), r, [](Rgba c) { return c == opaque(INK); }), 0);
}

TEST_F(TextDrawing, Text_RoundsItsPositionHalvesToEven) {
  // Rounding halves up would give 11 here. The next line's 21.5 goes up to 22, which rules out
  // cutting the fraction off.
  EXPECT_EQ(view.text("a", 10.5, 20.5).x, 10);
  EXPECT_EQ(view.text("a", 11.5, 21.5).y, 22);
}

// Full shadow ink, (0, 0, 8) at opacity 150, over the backdrop (30, 40, 50).
constexpr Rgba FULL_SHADOW{12, 16, 25, 255};

TEST_F(TextDrawing, Text_ShadowLiesOneScaledPixelDownRight) {
  // At 1920 × 1080 the scale is 1.5, and a shadow offset of 1.5 pixels rounds to 2.
  for (auto [w, h, offset] : {std::tuple{1280, 720, 1}, std::tuple{1920, 1080, 2}}) {
    restart(w, h);
    const Rect plain_rect = view.text(ODD_TEXT, 100, 100, {.shadow = false});
    // Moving the canvas out keeps the plain picture for comparison; restart then gives the fixture
    // a new one before anything else is drawn.
    const Image plain = std::move(canvas);
    restart(w, h);
    const Rect shadowed_rect = view.text(ODD_TEXT, 100, 100);
    EXPECT_EQ(shadowed_rect, plain_rect) << "the rectangle is the text's, not its shadow's";

    const Rect a = changed_area(plain.get());
    const Rect b = changed_area(canvas.get());
    EXPECT_EQ(b.x, a.x);
    EXPECT_EQ(b.y, a.y);
    EXPECT_GT(b.right(), a.right());
    // An upper bound and not an exact edge, because the faintest glyph pixels may leave no visible
    // shadow.
    EXPECT_LE(b.right(), a.right() + offset);
    EXPECT_GT(b.bottom(), a.bottom());
    EXPECT_LE(b.bottom(), a.bottom() + offset);

    // Where the plain text has full ink and the pixel down-right of it has
    // none, the shadowed canvas shows the shadow's full colour there.
    int checked = 0;
    for (int y = a.y; y < a.bottom(); ++y) {
      for (int x = a.x; x < a.right(); ++x) {
        if (!(pixel_at(plain.get(), x, y) == opaque(INK))) continue;
        if (!(pixel_at(plain.get(), x + offset, y + offset) == BACKDROP)) continue;
        EXPECT_EQ(pixel_at(canvas.get(), x + offset, y + offset), FULL_SHADOW) << x << "," << y;
        ++checked;
      }
    }
    // The loop skips most pixels, so this makes sure it compared enough of them to mean something.
    EXPECT_GT(checked, 10);
  }
}

TEST_F(TextDrawing, Text_EmptyDrawsNothing) {
  const Rect r = view.text("", 30, 40);
  // Empty text still has the height of a line, so a layout that stacks by height keeps its place.
  EXPECT_EQ(r, (Rect{30, 40, 0, TTF_FontHeight(view.face(16))}));
  EXPECT_EQ(changed_area(canvas.get()), Rect{});
}

TEST_F(TextDrawing, Text_DesignSizeHasAFloorOfEightPixels) {
  // 9 × 0.75 = 6.75 rounds to 7 and is raised to 8. The size of 20 further down becomes 15, above
  // the floor, and is left alone.
  restart(960, 540);  // u = 0.75: s(9) = 7
  const Rect r = view.text(ODD_TEXT, 0, 0, {.size = 9});
  EXPECT_EQ(r.w, width_of(ODD_TEXT, 8));
  EXPECT_EQ(r.h, TTF_FontHeight(view.face(8)));
  EXPECT_EQ(view.text(ODD_TEXT, 0, 0, {.size = 20}).w, width_of(ODD_TEXT, 15));
}

// The longest prefix that fits with "…" after it, worked out by the test itself.
std::string expected_cut(TTF_Font* face, const std::string& ascii, int width) {
  std::string best;
  for (std::size_t n = 0; n <= ascii.size(); ++n) {
    const std::string candidate = ascii.substr(0, n) + "…";
    if (text_width(face, candidate) <= width) best = candidate;
  }
  return best.empty() ? std::string("…") : best;
}

TEST_F(TextDrawing, Text_CutsWithAnEllipsisExactlyAtTheWidth) {
  const std::string value = "Atualizando arquivos do jogo";
  const int full = width_of(value);
  struct Case {
    int width;
    std::string shown;
  };
  // An exact fit is left whole, and one pixel less forces a cut. A width of 0 is a real limit here
  // and does not mean unlimited. At 3 and 0 the ellipsis is shown although it does not fit, so the
  // loop exempts it from the width check.
  const Case cases[] = {
      {full, value},
      {full + 40, value},
      {full - 1, expected_cut(view.face(16), value, full - 1)},
      {full / 2, expected_cut(view.face(16), value, full / 2)},
      {3, "…"},
      {0, "…"},
  };
  for (const Case& c : cases) {
    const Rect r = view.text(value, 10, 10, {.width = c.width});
    EXPECT_EQ(r.w, width_of(c.shown)) << "width " << c.width << " should show " << c.shown;
    if (c.shown != "…") {
      EXPECT_LE(r.w, c.width);
    }
  }
  // Makes sure the one-pixel case really drops letters: the whole text with an ellipsis added
  // cannot be the answer.
  EXPECT_NE(expected_cut(view.face(16), value, full - 1), value + "…");
}

TEST_F(TextDrawing, Text_CutsWholeCodePoints) {
  // Cutting inside a two-byte letter would hand SDL_ttf broken UTF-8.
  const std::string value = "Notícias ííííííííí";
  // The width has room for exactly two of the accented letters, so the cut falls between two-byte
  // characters.
  const Rect r = view.text(value, 10, 10, {.width = width_of("Notícias íí…")});
  EXPECT_EQ(r.w, width_of("Notícias íí…"));
}

// A news title from a game server may be as long as its whole answer: it is
// cut as its leading part is, at the cost of a short title.
TEST_F(TextDrawing, Text_CutsATextAsLongAsANewsAnswerAsItsLeadingPart) {
  for (const std::string unit : {"a", "í", "ab "}) {
    std::string value;
    while (value.size() < 262144) value += unit;
    const std::string lead = value.substr(0, 100 * unit.size());
    ASSERT_GT(width_of(lead), 300) << unit;
    EXPECT_EQ(view.text(value, 10, 10, {.width = 300}), view.text(lead, 10, 10, {.width = 300}))
        << unit;
  }
}

struct WrapCase {
  const char* name;
  std::string value;
  int width;  // 0: room for everything
  std::vector<std::string> lines;
};

TEST_F(TextDrawing, Lines_WrapsAtSpacesAndLineFeeds) {
  TTF_Font* face14 = view.face(14);
  // lines measures at size 14 when no size is given, so the limits are taken from that face.
  const int fits = text_width(face14, "Server News");
  // Spaces at a break or in a row collapse, but an empty line between line feeds is kept, and
  // empty text gives one empty line. A word wider than the limit is not split; it gets a line to
  // itself, with no empty line before it when it comes first.
  const WrapCase cases[] = {
      {"paragraphs", "a b\n\nc", 0, {"a b", "", "c"}},
      {"runs of spaces", "a    b", 0, {"a b"}},
      {"leading spaces", "   a", 0, {"a"}},
      {"empty", "", 0, {""}},
      {"exact fit", "Server News", fits, {"Server News"}},
      {"one pixel short", "Server News", fits - 1, {"Server", "News"}},
      {"long word stands alone",
       "a Orvandelkorvane b",
       text_width(face14, "a b"),
       {"a", "Orvandelkorvane", "b"}},
      {"first word too long", "Orvandelkorvane a", 5, {"Orvandelkorvane", "a"}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(view.lines(c.value, c.width == 0 ? 10000 : c.width), c.lines) << c.name;
  }
}

TEST_F(TextDrawing, Lines_MeasuresWithTheBoldFaceWhenBold) {
  const int regular = text_width(view.face(14), "Server News");
  // The next checks need this: at the regular text's exact width the wider bold text must wrap,
  // while the regular text just fits.
  ASSERT_GT(text_width(view.face(14, true), "Server News"), regular);
  EXPECT_EQ(view.lines("Server News", regular, 14, true).size(), 2u);
  EXPECT_EQ(view.lines("Server News", regular, 14, false).size(), 1u);
}

// Texts from outside (the game server's news, a file name in an engine
// message) may hold nothing but characters without width: a zero-width
// space, a word joiner, a byte order mark. They draw nothing, and a frame
// that shows them goes on.
TEST_F(TextDrawing, Text_OfOnlyZeroWidthCharactersDrawsNothing) {
  const int height = TTF_FontHeight(view.face(16));
  for (const char* value : {"\u200b", "\u2060\u200b", "\ufeff"}) {
    SCOPED_TRACE(::testing::PrintToString(value));
    EXPECT_EQ(view.text(value, 200, 40, {}), (Rect{200, 40, 0, height}));
    EXPECT_EQ(view.text(value, 200, 40, {.width = 100}).w, 0);
    EXPECT_EQ(view.paragraph(std::string("one\n") + value, 10, 100, 500), 140);
    view.button("key", value, {10, 300, 200, 40}, {});
    EXPECT_EQ(view.clicked({20, 310}), "key");
  }
}

TEST_F(TextDrawing, Paragraph_StepsLineByLine) {
  // Returns the y below the last line. The default step is 14 × 1.45 = 20.3, rounded to 20, so
  // three lines from 100 end at 160. A line_height of 0 falls back to that default, as the 140
  // below shows.
  EXPECT_EQ(view.paragraph("one\ntwo\nthree", 10, 100, 500), 160);
  EXPECT_EQ(view.paragraph("one\ntwo\nthree", 10, 100, 500, {.line_height = 30}), 190);
  EXPECT_EQ(view.paragraph("one\ntwo", 10, 100, 500, {.line_height = 0}), 140);
  restart(960, 540);  // s(14 × 1.45) = s(20.3) = 15
  // Two steps of 15 from 100. The starting y is in canvas pixels and is not scaled.
  EXPECT_EQ(view.paragraph("one\ntwo", 10, 100, 500), 130);
}

TEST_F(TextDrawing, Paragraph_CentresEachLineInItsWidth) {
  view.paragraph("Server News", 100, 50, 300, {.size = 16, .center = true});
  const Rect drawn = changed_area(canvas.get());
  // Centred on 100 + 150; the shadow adds a pixel on the right.
  EXPECT_NEAR(drawn.x + (drawn.w - 1) / 2.0, 250, 2);
  EXPECT_GE(drawn.y, 50);
}

}  // namespace
}  // namespace pallion::ui
