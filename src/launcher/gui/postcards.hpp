#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "launcher/gui/clock.hpp"
#include "support/json_text.hpp"
#include "ui/image.hpp"

// The slide show behind the launcher window's panels: map postcards shown
// enlarged by a whole factor and panned diagonally, each fading in over the
// previous one, under a dark shade on the left and at the bottom that keeps
// the panels readable, with small glowing motes drifting up over all of it.
//
// Window thread only. The postcards own their images, the cached shade and
// the motes; the canvas belongs to the caller.
namespace pallion::launcher::gui {

// A glowing square that rises, sways and pulses over the backdrop.
struct Mote {
  double x = 0;        // pixels
  double y = 0;        // pixels
  double rise = 0;     // pixels per second
  double size = 0;     // pixels
  double phase = 0;    // radians
  double updated = 0;  // clock time of the last move
};

class Postcards {
 public:
  static constexpr double SECONDS = 12.0;  // how long each card is current
  static constexpr double FADE = 1.6;      // crossfade from the previous card
  static constexpr std::size_t MOTES = 36;

  // Uniform numbers in [0, 1) for the motes.
  using Random = std::function<double()>;

  // Loads every scene's "file" from art, in order; a scene that is not an
  // object, names no usable file, or whose image does not load is skipped,
  // and the others keep their order and their "names". Without random, the
  // motes use a generator seeded from the system.
  Postcards(const std::filesystem::path& art, const Json& scenes, Clock clock,
            Random random = nullptr);

  // Paints the whole canvas: the current card, the crossfade, the shade and
  // the motes. Moves to the next card once the current one has had SECONDS.
  void draw(SDL_Surface* canvas);

  // The current card's place names (language code to text); an empty object
  // when no scene loaded.
  Json current() const;

  // A new opaque image of size showing card (any integer; taken modulo the
  // number of scenes) at age seconds into its pan. Needs a loaded scene.
  ui::Image frame(std::int64_t card, std::pair<int, int> size, double age) const;

  // The shade for a canvas of size, built when the cached one has another
  // size. The image belongs to the postcards.
  SDL_Surface* shade(std::pair<int, int> size);

  std::size_t loaded() const { return images_.size(); }
  std::int64_t index() const { return index_; }
  double started() const { return started_; }
  const std::vector<Mote>& motes() const { return motes_; }

 private:
  void paint(SDL_Surface* target, std::int64_t card, double age) const;
  void crossfade(SDL_Surface* canvas, double age);
  void draw_shade(SDL_Surface* canvas);
  void draw_motes(SDL_Surface* canvas, double now);

  std::vector<ui::Image> images_;  // ARGB8888
  std::vector<Json> names_;        // parallel to images_
  Clock clock_;
  Random random_;
  double started_ = 0;
  std::int64_t index_ = 0;
  ui::Image overlay_;
  std::vector<Mote> motes_;
  // Reused from frame to frame for the motes.
  ui::Image mote_square_;
};

}  // namespace pallion::launcher::gui
