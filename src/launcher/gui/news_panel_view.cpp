/*
 * Draws the heading and then the items from top to bottom, with y as the running position.
 * draw_item returns where the next item starts, so the spacing follows the number of body lines
 * drawn, and draw_news_panel stops once that position is too low in the panel.
 */
#include "launcher/gui/news_panel_view.hpp"

#include <SDL_ttf.h>

#include <algorithm>

#include "ui/palette.hpp"
#include "ui/shapes.hpp"

namespace pallion::launcher::gui {
namespace {

constexpr ui::Rgba PILL{30, 90, 160, 255};
constexpr std::size_t BODY_LINES = 3;

int tag_width(ui::FrontView& v, const std::string& tag) {
  int w = 0;
  int h = 0;
  // The bold face at size 12 is measured because draw_tag writes the tag in bold 12; change both
  // together, or the pill no longer fits its text.
  TTF_SizeUTF8(v.face(std::max(8, v.s(12)), true), tag.c_str(), &w, &h);
  return w;
}

void draw_tag(ui::FrontView& v, SDL_Surface* canvas, const NewsText& item, int x, int y) {
  const ui::Rect pill{x, y, tag_width(v, item.tag) + v.s(16), v.s(20)};
  ui::fill_rounded_rect(canvas, pill, v.s(10), PILL);
  v.text(item.tag, pill.centre_x(), pill.y + v.s(2),
         {.size = 12, .bold = true, .center = true, .shadow = false});
  v.text(item.date, pill.right() + v.s(10), y + v.s(2), {.color = ui::DIM, .size = 12});
}

// Draws one item from y and gives the y of the next.
int draw_item(ui::FrontView& v, SDL_Surface* canvas, const NewsText& item, int x, int y,
              int inner) {
  if (!item.tag.empty()) draw_tag(v, canvas, item, x, y);
  // This step is taken even without a tag, so the title keeps the same distance from the item's
  // start.
  y += v.s(26);
  v.text(item.title, x, y, {.color = ui::GOLD, .size = 17, .bold = true, .width = inner});
  y += v.s(26);
  const auto lines = v.lines(item.body, inner, 13);
  for (std::size_t i = 0; i < std::min(lines.size(), BODY_LINES); ++i) {
    v.text(lines[i], x, y, {.color = ui::MUTED, .size = 13});
    y += v.s(19);
  }
  return y + v.s(14);
}

}  // namespace

void draw_news_panel(ui::FrontView& v, SDL_Surface* canvas, std::string_view heading,
                     const std::vector<NewsText>& items) {
  const ui::Rect panel =
      v.panel({v.s(32), v.s(168), v.s(540), canvas->h - v.s(168) - v.s(170)}, {.alpha = 196});
  const int x = panel.x + v.s(26);
  const int inner = panel.w - v.s(52);
  int y = panel.y + v.s(22);
  v.text(heading, x, y, {.size = 22, .bold = true});
  y += v.s(42);
  // The last item may reach below the panel; it is not clipped.
  for (std::size_t i = 0; i < std::min(items.size(), NEWS_SHOWN); ++i) {
    // Only the item's start is tested; an item admitted here is drawn with all its lines.
    if (y > panel.bottom() - v.s(70)) break;
    y = draw_item(v, canvas, items[i], x, y, inner);
  }
}

}  // namespace pallion::launcher::gui
