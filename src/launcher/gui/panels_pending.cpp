// Plain versions of the panels, the status bar and the backdrop, so that the
// window runs end to end before their finished versions join it. They keep
// the finished layout's places (the tests click there) but draw simply.
#include <SDL_image.h>

#include <cmath>

#include "engine/engine_constants.hpp"
#include "launcher/gui/art_manifest.hpp"
#include "launcher/gui/launcher.hpp"
#include "launcher/gui/message_translation.hpp"
#include "launcher/gui/postcards.hpp"
#include "ui/composition.hpp"
#include "ui/scaling.hpp"
#include "ui/shapes.hpp"

namespace pallion::launcher::gui {

// Draws the backdrop as a slide show, and the launcher's panels and status bar. The Postcards
// constructor fills images_ and names_ side by side, draw() advances index_ by the clock, and
// current() reads the names at that same index. The Launcher methods work from the launcher's
// current state on each call: status_text() turns state, progress and message into a title,
// detail, fraction and colour, and draw_bar() combines these with the buttons that bar_buttons()
// picks for the same state.
Postcards::Postcards(const std::filesystem::path& art, const Json& scenes, Clock clock)
    : clock_(std::move(clock)) {
  for (const Json& scene : scenes) {
    if (!scene.is_object()) continue;
    std::optional<std::filesystem::path> file = art_member(art, scene.value("file", Json()));
    // A skipped scene adds to neither vector, so an image and its names keep the same index.
    if (!file) continue;
    SDL_Surface* loaded = IMG_Load(file->string().c_str());
    if (!loaded) continue;
    images_.emplace_back(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0));
    SDL_FreeSurface(loaded);
    names_.push_back(scene.contains("names") ? scene["names"] : Json::object());
  }
  started_ = clock_();
}

void Postcards::draw(SDL_Surface* canvas) {
  if (images_.empty()) {
    ui::fill_rounded_rect(canvas, {0, 0, canvas->w, canvas->h}, 0, ui::opaque(ui::NAVY));
    return;
  }
  double now = clock_();
  // However late the frame, only one card is passed, and the new card's time counts from now.
  // index_ keeps growing and the modulo below wraps it: with 3 images, index 4 shows image 1.
  if (now - started_ >= SECONDS) {
    ++index_;
    started_ = now;
  }
  SDL_Surface* image = images_[static_cast<std::size_t>(index_) % images_.size()].get();
  ui::Image scaled = ui::scale_nearest(image, canvas->w, canvas->h);
  ui::compose(canvas, scaled.get(), 0, 0);
}

Json Postcards::current() const {
  if (names_.empty()) return Json::object();
  return names_[static_cast<std::size_t>(index_) % names_.size()];
}

void Launcher::check_server() {
  server.store("unknown");
}

void Launcher::fetch_news() {}

Json Launcher::news() const {
  if (std::shared_ptr<const Json> items = server_news.load()) return *items;
  // A server list wins above even when it is empty, while the head's list must hold something.
  // contains() comes first because operator[] on a const object needs the key to exist.
  if (head && head->contains("news") && (*head)["news"].is_array() && !(*head)["news"].empty())
    return (*head)["news"];
  return art_news(manifest);
}

std::string Launcher::local(const Json& value) const {
  if (value.is_object()) {
    // A value that is not a string counts as missing, so the search goes on to "en" and then to
    // the object's first value.
    for (std::string_view code : {std::string_view(language), std::string_view("en")})
      if (value.contains(code) && value[std::string(code)].is_string())
        return value[std::string(code)].get<std::string>();
    return value.empty() || !value.begin()->is_string() ? "" : value.begin()->get<std::string>();
  }
  return value.is_string() ? value.get<std::string>() : "";
}

void Launcher::draw_news(SDL_Surface*, int, int h) {
  ui::Rect panel =
      ui->panel({ui->s(32), ui->s(168), ui->s(540), h - ui->s(168) - ui->s(170)}, {.alpha = 196});
  double y = panel.y + ui->s(22);
  ui->text(t("news"), panel.x + ui->s(26), y, {.size = 22, .bold = true});
  y += ui->s(42);
  for (const Json& item : news()) {
    if (y > panel.bottom() - ui->s(70)) break;
    ui->text(local(item.value("title", Json())), panel.x + ui->s(26), y,
             {.color = ui::GOLD, .size = 17, .bold = true});
    y += ui->s(60);
  }
}

void Launcher::draw_server(SDL_Surface*, int w, int) {
  ui::Rect panel = ui->panel({w - ui->s(372), ui->s(168), ui->s(340), ui->s(150)}, {.alpha = 196});
  int x = panel.x + ui->s(24);
  int y = panel.y + ui->s(20);
  ui->text(t("server"), x, y, {.size = 18, .bold = true});
  std::string version = installed().value("version", std::string());
  ui->text(t("installed"), x, y + ui->s(46), {.color = ui::DIM, .size = 13});
  ui->text(version.empty() ? t("none") : version, panel.right() - ui->s(24), y + ui->s(46),
           {.size = 13, .right = true});
}

StatusRecord Launcher::status_text() const {
  if (state == "checking") return {t("checking"), "", std::nullopt, ui::INK};
  if (state == "updating") {
    std::optional<double> fraction;
    // With a total of 0 there is nothing to divide by; fraction stays unset and draw_bar() shows
    // an empty track. With 30 of 120 done it is 0.25.
    if (progress.total != 0)
      fraction = static_cast<double>(progress.done) / static_cast<double>(progress.total);
    return {t(playable() ? "updating" : "installing"), engine_message(progress.label, language),
            fraction, ui::INK};
  }
  if (state == "running") return {t("running"), "", 1.0, ui::SUCCESS};
  if (state == "error")
    return {t("failed"), message.empty() ? t("generic") : engine_message(message, language), 0.0,
            ui::DANGER};
  // Reached for "ready" and for a state not named above. A message here is shown as it stands and
  // turns the line gold.
  return {t("ready"), message.empty() ? t("upToDate") : message, 1.0,
          message.empty() ? ui::SUCCESS : ui::GOLD};
}

namespace {

struct BarButton {
  std::string_view key;
  std::string_view label;
  std::string_view style;
  double size;
  int width;
};

// The first button in the list goes furthest right. The "error" test with !playable() must stay
// before the plain one, which is left with the playable case.
std::vector<BarButton> bar_buttons(const Launcher& l) {
  if (l.state == "checking" || l.state == "updating")
    return {{"cancel", "cancel", "secondary", 18, 280}};
  if (l.state == "error" && !l.playable()) return {{"retry", "retry", "primary", 20, 280}};
  if (l.state == "error")
    return {{"anyway", "anyway", "primary", 15, 250}, {"retry", "retry", "secondary", 15, 220}};
  return {{"play", "play", "primary", 24, 280}};
}

}  // namespace

void Launcher::draw_bar(SDL_Surface* canvas, int w, int h) {
  ui::FrontView& kit = *ui;
  ui::Rect bar = kit.panel({kit.s(32), h - kit.s(140), w - kit.s(64), kit.s(112)});
  int x0 = bar.x + kit.s(26);
  int right = bar.right() - kit.s(26);
  int left = right;
  std::vector<std::pair<BarButton, ui::Rect>> placed;
  // Buttons are placed from the right edge inwards before the texts are drawn, because left, the
  // edge of the last button placed, limits the width of the title and the track.
  for (const BarButton& b : bar_buttons(*this)) {
    ui::Rect r{right - kit.s(b.width), bar.centre_y() - kit.s(64) / 2, kit.s(b.width), kit.s(64)};
    placed.emplace_back(b, r);
    left = r.x;
    right = r.x - kit.s(10);
  }
  StatusRecord status = status_text();
  kit.text(status.title, x0, bar.y + kit.s(18),
           {.color = status.colour, .size = 18, .bold = true, .width = left - x0 - kit.s(330)});
  ui::Rect track{x0, bar.y + kit.s(54), left - x0 - kit.s(36), kit.s(10)};
  ui::fill_rounded_rect(canvas, track, kit.s(5), {14, 28, 64, 255});
  if (status.fraction && *status.fraction > 0) {
    // The lower limit equals the track's height, so a very small fraction still shows; min()
    // limits the fraction to 1. A track 600 wide at 0.25 gives a fill of 150.
    int fill = std::max(kit.s(10),
                        static_cast<int>(std::lround(track.w * std::min(1.0, *status.fraction))));
    ui::fill_rounded_rect(canvas, {track.x, track.y, fill, track.h}, kit.s(5),
                          ui::opaque(ui::CYAN));
  }
  kit.text(status.detail, x0, bar.y + kit.s(74),
           {.color = ui::MUTED, .size = 13, .width = track.w});
  // "play" is also the button while the state is "running", but it is disabled then; the other
  // buttons are enabled whenever they are shown.
  for (const auto& [b, r] : placed)
    kit.button(b.key, t(b.label), r,
               {.style = b.style,
                .enabled = b.key != "play" || (state == "ready" && playable()),
                .size = b.size});
  kit.text(t("launcher", {{"version", std::string(LAUNCHER_VERSION)}}), bar.right() - kit.s(8),
           bar.bottom() + kit.s(6), {.color = ui::DIM, .size = 11, .right = true});
}

}  // namespace pallion::launcher::gui
