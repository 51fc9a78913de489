#pragma once

#include <SDL.h>

#include <string>

#include "ui/front_view.hpp"

// The server panel at the top right of the launcher window: the game
// server's status with a pulsing dot, the installed and the latest game
// version, and under the panel the place the current postcard shows.
//
// Window thread only: it draws with the window's kit.
namespace pallion::launcher::gui {

// The panel's texts, already in the window's language.
struct ServerText {
  std::string heading;
  std::string status;  // "online", "offline" or "unknown": picks the dot's colour
  std::string status_label;
  std::string installed_label;
  std::string installed;
  std::string latest_label;
  std::string latest;
  bool has_place = false;  // the current card has place names
  std::string place;
};

void draw_server_panel(ui::FrontView& view, SDL_Surface* canvas, const ServerText& text);

}  // namespace pallion::launcher::gui
