// The news and server panels as drawn: their rectangles at both window
// sizes, the news items' pieces and the server panel's status, versions
// and place line.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "launcher/gui/news_panel_view.hpp"
#include "launcher/gui/panel_pixels.hpp"
#include "launcher/gui/server_panel_view.hpp"
#include "ui/palette.hpp"

namespace pallion::launcher::gui {
namespace {

using testing::extent_of;
using testing::PanelCanvas;
using ui::pixel_at;
using ui::Rect;
using ui::Rgba;

constexpr Rgba HIGHLIGHT{170, 230, 255, 255};
constexpr Rgba PILL{30, 90, 160, 255};
constexpr Rgba GOLD = ui::opaque(ui::GOLD);
constexpr Rgba MUTED = ui::opaque(ui::MUTED);

// A kit panel shows its 1-pixel highlight just under its top edge, from its
// corner radius in from either side.
Rect highlight(SDL_Surface* s, int panel_y) {
  return extent_of(s, HIGHLIGHT, {0, panel_y, s->w, 3});
}

ServerText server_text(std::string status = "online") {
  return {.heading = "Server",
          .status = status,
          .status_label = "Online",
          .installed_label = "Installed",
          .installed = "1-1",
          .latest_label = "Latest",
          .latest = "1-2",
          .has_place = true,
          .place = "Porto Vermelho"};
}

TEST(PanelViews, RectanglesAt1280x720And960x540) {
  struct Case {
    int w, h;
    Rect news_line, server_line;
  };
  // The highlight runs from x + s(14) to right − s(14) on row y + 1.
  const Case cases[] = {
      {1280, 720, {46, 169, 513, 1}, {922, 169, 313, 1}},  // 32–572 and 908–1248
      {960, 540, {34, 127, 386, 1}, {691, 127, 236, 1}},   // 24–429 and 681–936
  };
  for (const Case& c : cases) {
    PanelCanvas news(c.w, c.h);
    draw_news_panel(news.view, news.get(), "News", {});
    EXPECT_EQ(highlight(news.get(), c.news_line.y - 1), c.news_line) << c.w;
    PanelCanvas server(c.w, c.h);
    draw_server_panel(server.view, server.get(), server_text());
    EXPECT_EQ(highlight(server.get(), c.server_line.y - 1), c.server_line) << c.w;
  }
}

TEST(PanelViews, NewsPanelReachesDownTo170AboveTheBottom) {
  PanelCanvas c(1280, 720);
  draw_news_panel(c.view, c.get(), "News", {});
  // Glass inside, the backdrop just outside the rim at the bottom left.
  EXPECT_NE(pixel_at(c.get(), 300, 548), testing::DARK);
  const Rgba inside = pixel_at(c.get(), 300, 400);
  EXPECT_EQ(pixel_at(c.get(), 300, 540), inside);
  EXPECT_NE(pixel_at(c.get(), 300, 551), inside);
}

TEST(PanelViews, TaggedItemHasAPillSizedToItsTagAndADate) {
  PanelCanvas c(1280, 720);
  draw_news_panel(c.view, c.get(), "News",
                  {{.tag = "EVENTO", .date = "12/05", .title = "Title", .body = "Body"}});
  int tag_w = 0, tag_h = 0;
  TTF_SizeUTF8(c.view.face(12, true), "EVENTO", &tag_w, &tag_h);
  // The pill: from (58, 232), tag width + 16 wide, 20 high.
  const Rect pill = extent_of(c.get(), PILL, {0, 200, 640, 80});
  EXPECT_EQ(pill.x, 58);
  EXPECT_EQ(pill.y, 232);
  EXPECT_EQ(pill.right(), 58 + tag_w + 16);
  EXPECT_EQ(pill.h, 20);
  // The date in DIM from the pill's right edge + 10.
  const Rect date = testing::extent_where(c.get(), {pill.right(), 232, 200, 20},
                                          [](Rgba p) { return p.b > 110 && p.r < 110; });
  EXPECT_GE(date.x, pill.right() + 10);
  EXPECT_LE(date.x, pill.right() + 13);
  // The title 26 below the pill's top.
  EXPECT_GE(extent_of(c.get(), GOLD, {0, 232, 640, 100}).y, 258);
}

TEST(PanelViews, ItemWithoutTagHasNoPillAndItsTitleStillStarts26Below) {
  PanelCanvas c(1280, 720);
  draw_news_panel(c.view, c.get(), "News", {{.date = "12/05", .title = "Title", .body = "Body"}});
  EXPECT_EQ(extent_of(c.get(), PILL, ui::testing::whole(c.get())), Rect{});
  const Rect title = extent_of(c.get(), GOLD, {0, 232, 640, 100});
  EXPECT_GE(title.y, 258);
  EXPECT_LT(title.y, 264);
}

TEST(PanelViews, BodyShowsAtMostThreeLines) {
  const std::string five_lines = "one\ntwo\nthree\nfour\nfive";
  PanelCanvas c(1280, 720);
  draw_news_panel(c.view, c.get(), "News", {{.title = "T", .body = five_lines}});
  // Body lines from y 284, 19 apart: the third starts at 322, a fourth
  // would start at 341.
  const Rect body = extent_of(c.get(), MUTED, {0, 280, 640, 120});
  EXPECT_GE(body.y, 284);
  EXPECT_GT(body.bottom(), 322);
  EXPECT_LE(body.bottom(), 341);
}

TEST(PanelViews, OnlyThreeItemsAndNoneThatStartsTooLow) {
  // On a 1280×900 canvas (u = 1) the panel reaches y 730: one-line items
  // start at 232, 317, 402 and 487, all above the limit of 660, yet the
  // fourth is not drawn.
  const NewsText short_item{.title = "Title", .body = "a"};
  PanelCanvas tall(1280, 900);
  draw_news_panel(tall.view, tall.get(), "News", {short_item, short_item, short_item, short_item});
  EXPECT_GT(extent_of(tall.get(), GOLD, {0, 402, 640, 40}).h, 0);
  EXPECT_EQ(extent_of(tall.get(), GOLD, {0, 487, 640, 200}), Rect{});
  // At 1280×600 (u = 5/6) the panel ends at 458: an item may start no lower
  // than 400, so the third (at 401) is left out.
  const NewsText item{.title = "Title", .body = "a\nb\nc"};
  PanelCanvas short_window(1280, 600);
  draw_news_panel(short_window.view, short_window.get(), "News", {item, item, item});
  EXPECT_GT(extent_of(short_window.get(), GOLD, {0, 297, 640, 40}).h, 0);
  EXPECT_EQ(extent_of(short_window.get(), GOLD, {0, 400, 640, 200}), Rect{});
}

TEST(PanelViews, EmptyNewsShowsOnlyTheHeading) {
  PanelCanvas c(1280, 720);
  draw_news_panel(c.view, c.get(), "News", {});
  EXPECT_EQ(extent_of(c.get(), GOLD, ui::testing::whole(c.get())), Rect{});
  EXPECT_EQ(extent_of(c.get(), MUTED, ui::testing::whole(c.get())), Rect{});
  const Rect heading = extent_of(c.get(), ui::opaque(ui::INK), ui::testing::whole(c.get()));
  EXPECT_GE(heading.x, 58);
  EXPECT_GE(heading.y, 190);
  EXPECT_LT(heading.bottom(), 222);
}

TEST(PanelViews, StatusDotColourFollowsTheServerState) {
  struct Case {
    std::string status;
    ui::Rgb colour;
  };
  for (const Case& k :
       {Case{"online", ui::SUCCESS}, Case{"offline", ui::DANGER}, Case{"unknown", ui::GOLD}}) {
    PanelCanvas c(1280, 720);
    draw_server_panel(c.view, c.get(), server_text(k.status));
    EXPECT_EQ(pixel_at(c.get(), 1138, 199), ui::opaque(k.colour)) << k.status;
  }
}

TEST(PanelViews, VersionValuesEndAt1224OnTheirLabelsLines) {
  PanelCanvas c(1280, 720);
  draw_server_panel(c.view, c.get(), server_text());
  const Rgba ink = ui::opaque(ui::INK);
  const Rect installed = extent_of(c.get(), ink, {1100, 234, 180, 20});
  const Rect latest = extent_of(c.get(), ink, {1100, 262, 180, 20});
  for (const Rect& value : {installed, latest}) {
    EXPECT_LE(value.right(), 1224);
    EXPECT_GE(value.right(), 1218);
  }
  EXPECT_GE(installed.y, 234);
  EXPECT_GE(latest.y, 262);
  // The labels in DIM from x 932 (the region starts inside the panel's rim).
  const Rect labels = testing::extent_where(c.get(), {912, 230, 200, 60},
                                            [](Rgba p) { return p.b > 110 && p.r < 110; });
  EXPECT_GE(labels.x, 932);
  EXPECT_LE(labels.x, 935);
}

TEST(PanelViews, PlaceLineUnderThePanelOnlyWithPlaceNames) {
  const Rgba cyan = ui::opaque(ui::CYAN);
  PanelCanvas with(1280, 720);
  draw_server_panel(with.view, with.get(), server_text());
  // The diamond: corners (914, 340), (920, 346), (914, 352), (908, 346).
  const Rect diamond = extent_of(with.get(), cyan, {880, 318, 400, 60});
  EXPECT_GE(diamond.x, 908);
  EXPECT_LE(diamond.right(), 920);
  EXPECT_GE(diamond.y, 340);
  EXPECT_LE(diamond.bottom(), 352);
  EXPECT_EQ(pixel_at(with.get(), 914, 346), cyan);
  const Rect place = extent_of(with.get(), MUTED, {900, 330, 380, 30});
  EXPECT_GE(place.x, 928);
  EXPECT_GE(place.y, 336);

  PanelCanvas without(1280, 720);
  ServerText text = server_text();
  text.has_place = false;
  draw_server_panel(without.view, without.get(), text);
  EXPECT_EQ(extent_of(without.get(), cyan, {880, 318, 400, 60}), Rect{});
  EXPECT_EQ(extent_of(without.get(), MUTED, {900, 330, 380, 30}), Rect{});
}

}  // namespace
}  // namespace pallion::launcher::gui
