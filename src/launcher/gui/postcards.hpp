#pragma once

#include <SDL.h>

#include <filesystem>
#include <vector>

#include "launcher/gui/clock.hpp"
#include "support/json_text.hpp"
#include "ui/image.hpp"

// The slide show of map postcards behind the window's panels: each card is
// enlarged and panned, the next fades in over it, a shade keeps the panels
// readable, and small motes drift upwards.
//
// Window thread only. Owns its images.
namespace pallion::launcher::gui {

class Postcards {
 public:
  static constexpr double SECONDS = 12.0;
  static constexpr double FADE = 1.6;

  // Loads the scenes' images from art; a scene that does not load is skipped.
  Postcards(const std::filesystem::path& art, const Json& scenes, Clock clock);

  // Paints the whole canvas.
  void draw(SDL_Surface* canvas);
  // The current card's place names (language code -> text), possibly empty.
  Json current() const;

 private:
  Clock clock_;
  std::vector<ui::Image> images_;
  std::vector<Json> names_;
  double started_ = 0.0;
  long long index_ = 0;
};

}  // namespace pallion::launcher::gui
