#pragma once

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/front_view.hpp"

// The news panel on the left of the launcher window: a heading and up to
// three items, each with an optional coloured tag and date, a gold title
// and at most three lines of text.
//
// Window thread only: it draws with the window's kit.
namespace pallion::launcher::gui {

// One item's texts, already in the window's language.
struct NewsText {
  std::string tag;  // empty: neither pill nor date
  std::string date;
  std::string title;
  std::string body;
};

inline constexpr std::size_t NEWS_SHOWN = 3;

// Draws the panel on canvas, the kit's current frame. Items after the third
// are not drawn, nor those that would start too near the panel's bottom.
void draw_news_panel(ui::FrontView& view, SDL_Surface* canvas, std::string_view heading,
                     const std::vector<NewsText>& items);

}  // namespace pallion::launcher::gui
