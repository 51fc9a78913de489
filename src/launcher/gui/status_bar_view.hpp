#pragma once

#include <SDL.h>

#include <string_view>

#include "launcher/gui/launcher.hpp"
#include "ui/front_view.hpp"

// The glass bar along the bottom of the launcher window: the status title,
// the progress track with its fill or its sweep, the detail line, the
// buttons of the state, the folder and repair buttons, and the launcher's
// version under the bar.
//
// Window thread only: it draws with the window's kit.
namespace pallion::launcher::gui {

struct BarInput {
  std::string_view state;
  std::string_view language;
  bool playable = false;
  double time = 0;  // the controller's clock, which drives the sweep
};

// Draws the bar on canvas, the kit's current frame, and registers the hit
// boxes of its enabled buttons.
void draw_status_bar(ui::FrontView& view, SDL_Surface* canvas, const StatusRecord& record,
                     const BarInput& in);

}  // namespace pallion::launcher::gui
