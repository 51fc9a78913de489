#include "launcher/gui/postcards.hpp"

#include <cmath>
#include <random>

#include "launcher/gui/art_image.hpp"
#include "launcher/gui/art_manifest.hpp"
#include "launcher/gui/postcard_frame.hpp"
#include "launcher/gui/postcard_shade.hpp"
#include "ui/composition.hpp"
#include "ui/rounding.hpp"

namespace pallion::launcher::gui {
namespace {

constexpr double PAN_SECONDS = Postcards::SECONDS + 2 * Postcards::FADE;
constexpr ui::Rgb EMPTY{6, 12, 34};
constexpr ui::Rgb GLOW{120, 230, 255};

// Card numbers count without bound in both directions; card -1 is the last.
std::size_t wrap(std::int64_t card, std::size_t count) {
  const auto n = static_cast<std::int64_t>(count);
  return static_cast<std::size_t>(((card % n) + n) % n);
}

double smoothstep(double t) {
  return t * t * (3 - 2 * t);
}

// The scene's image in the kit's format, or nothing when the scene names no
// usable file or the file is not an image that SDL_image reads.
ui::Image load_scene(const std::filesystem::path& art, const Json& scene) {
  if (!scene.is_object() || !scene.contains("file")) return nullptr;
  const auto path = art_member(art, scene["file"]);
  if (!path) return nullptr;
  ui::Image image = load_art_image(*path);
  if (!image || image->w < 1 || image->h < 1) return nullptr;
  return image;
}

Json names_of(const Json& scene) {
  const auto found = scene.find("names");
  return found != scene.end() && found->is_object() ? *found : Json::object();
}

Postcards::Random system_random() {
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

}  // namespace

Postcards::Postcards(const std::filesystem::path& art, const Json& scenes, Clock clock,
                     Random random)
    : clock_(std::move(clock)), random_(random ? std::move(random) : system_random()) {
  if (scenes.is_array()) {
    for (const Json& scene : scenes) {
      ui::Image image = load_scene(art, scene);
      if (!image) continue;
      images_.push_back(std::move(image));
      names_.push_back(names_of(scene));
    }
  }
  started_ = clock_();
}

Json Postcards::current() const {
  return names_.empty() ? Json::object() : names_[wrap(index_, names_.size())];
}

void Postcards::paint(SDL_Surface* target, std::int64_t card, double age) const {
  SDL_Surface* image = images_[wrap(card, images_.size())].get();
  paint_card(target, image,
             card_view({image->w, image->h}, {target->w, target->h}, card, age, PAN_SECONDS));
}

ui::Image Postcards::frame(std::int64_t card, std::pair<int, int> size, double age) const {
  ui::Image out = ui::make_image(size.first, size.second);
  paint(out.get(), card, age);
  return out;
}

SDL_Surface* Postcards::shade(std::pair<int, int> size) {
  if (!overlay_ || overlay_->w != size.first || overlay_->h != size.second) {
    overlay_ = make_shade(size.first, size.second);
  }
  return overlay_.get();
}

void Postcards::draw(SDL_Surface* canvas) {
  const double now = clock_();
  if (images_.empty()) {
    SDL_FillRect(canvas, nullptr, SDL_MapRGB(canvas->format, EMPTY.r, EMPTY.g, EMPTY.b));
    return;
  }
  double age = now - started_;
  if (age >= SECONDS) {
    // A late frame moves on by one card only, and the new card starts now.
    ++index_;
    started_ = now;
    age = 0;
  }
  // The current card goes straight onto the canvas: it covers every pixel,
  // so a separate image would only add a copy.
  paint(canvas, index_, age);
  // A clock that reads 0 when the postcards were built shows the first card
  // without fading in from the last one.
  if (age < FADE && started_ > 0) crossfade(canvas, age);
  draw_shade(canvas);
  draw_motes(canvas, now);
}

void Postcards::crossfade(SDL_Surface* canvas, double age) {
  const int opacity = ui::round_half_even(255 * (1 - smoothstep(age / FADE)));
  if (opacity <= 0) return;
  // The previous card goes on with its pan while it fades out.
  const std::int64_t card = index_ - 1;
  SDL_Surface* image = images_[wrap(card, images_.size())].get();
  blend_card(
      canvas, image,
      card_view({image->w, image->h}, {canvas->w, canvas->h}, card, age + SECONDS, PAN_SECONDS),
      std::uint8_t(opacity));
}

void Postcards::draw_shade(SDL_Surface* canvas) {
  SDL_Surface* overlay = shade({canvas->w, canvas->h});
  // The top right of the shade is clear; blending it would change nothing.
  const ui::Rect clear = clear_part_of_shade(canvas->w, canvas->h);
  const SDL_Rect whole = ui::clip_of(canvas);
  const ui::ClipGuard restore(canvas);
  for (const SDL_Rect part :
       {SDL_Rect{0, 0, clear.x, canvas->h},
        SDL_Rect{clear.x, clear.bottom(), clear.w, canvas->h - clear.bottom()}}) {
    SDL_Rect within{};
    if (!SDL_IntersectRect(&part, &whole, &within)) continue;
    SDL_SetClipRect(canvas, &within);
    ui::compose(canvas, overlay, 0, 0);
  }
}

void Postcards::draw_motes(SDL_Surface* canvas, double now) {
  const int w = canvas->w;
  const int h = canvas->h;
  while (motes_.size() < MOTES) {
    Mote m;
    m.x = random_() * w;
    m.y = random_() * h;
    m.rise = 8 + random_() * 14;
    m.size = 1.5 + random_() * 1.5;
    m.phase = random_() * 6.28;
    m.updated = now;
    motes_.push_back(m);
  }
  if (!mote_square_) mote_square_ = ui::make_image(3, 3);
  const ui::PixelLayout layout = ui::PixelLayout::of(mote_square_.get());
  for (Mote& m : motes_) {
    const double dt = now - m.updated;
    m.updated = now;
    m.y -= m.rise * dt;
    m.x += std::sin(now * 0.7 + m.phase) * 5 * dt;
    if (m.y < -6) m.y = h + 6;
    const int side = std::max(1, ui::round_half_even(m.size));
    const int alpha = ui::round_half_even(60 + 50 * std::sin(now * 1.7 + m.phase));
    // The square image is as large as the largest mote; a smaller mote
    // fills only its own corner and leaves the rest transparent.
    SDL_FillRect(mote_square_.get(), nullptr, 0);
    const SDL_Rect body{0, 0, side, side};
    SDL_FillRect(mote_square_.get(), &body, layout.pack(ui::with_alpha(GLOW, std::uint8_t(alpha))));
    ui::compose(canvas, mote_square_.get(), ui::round_half_even(m.x), ui::round_half_even(m.y));
  }
}

}  // namespace pallion::launcher::gui
