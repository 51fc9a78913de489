#include "launcher/gui/launcher.hpp"

#include <array>

#include "launcher/gui/postcards.hpp"
#include "ui/composition.hpp"
#include "ui/rounding.hpp"
#include "ui/scaling.hpp"

// One full frame: backdrop, logo, the title bar's buttons, the panels and
// the status bar, in that order, onto the window's own surface.
namespace pallion::launcher::gui {
namespace {

struct LanguageButton {
  std::string_view code;
  std::string_view label;
};

// Laid out from the right edge leftwards, so they read PT, EN, ES.
constexpr std::array<LanguageButton, 3> LANGUAGE_BUTTONS = {{
    {"es", "ES"},
    {"en", "EN"},
    {"pt-BR", "PT"},
}};

}  // namespace

void Launcher::draw() {
  SDL_Surface* canvas = SDL_GetWindowSurface(window);
  if (!canvas) return;
  ui->begin(canvas);
  int w = canvas->w;
  int h = canvas->h;
  postcards->draw(canvas);
  if (logo) {
    int width = ui->s(380);
    if (!logo_scaled_ || logo_scaled_->w != width) {
      int height = ui::round_half_even(static_cast<double>(logo->h) * width / logo->w);
      logo_scaled_ = ui::scale_smooth(logo.get(), width, height);
    }
    ui::compose(canvas, logo_scaled_.get(), ui->s(30), ui->s(22));
  }
  draw_title_bar(w);
  draw_news(canvas, w, h);
  draw_server(canvas, w, h);
  draw_bar(canvas, w, h);
  SDL_UpdateWindowSurface(window);
}

void Launcher::draw_title_bar(int w) {
  ui::FrontView& kit = *ui;
  int top = kit.s(10);
  int height = kit.s(34);
  kit.button("close", "\u00d7", {w - kit.s(52), top, kit.s(42), height}, {.size = 20});
  kit.button("minimize", "\u2013", {w - kit.s(100), top, kit.s(42), height}, {.size = 20});
  int x = w - kit.s(118);
  for (const LanguageButton& b : LANGUAGE_BUTTONS) {
    ui::Rect r{x - kit.s(46), top, kit.s(46), height};
    std::string key = "language:" + std::string(b.code);
    kit.button(key, b.label, r, {.selected = language == b.code, .size = 13});
    x = r.x - kit.s(6);
  }
}

}  // namespace pallion::launcher::gui
