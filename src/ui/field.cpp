/*
 * Draws a text field with its label above, the value or a placeholder inside and a blinking caret
 * when focused, then registers the box under the key. Value and focus are passed in on each call,
 * and the field keeps neither.
 */
#include <algorithm>

#include "ui/composition.hpp"
#include "ui/front_view.hpp"
#include "ui/rounding.hpp"
#include "ui/shapes.hpp"
#include "ui/text_render.hpp"
#include "ui/utf8_edit.hpp"

namespace pallion::ui {
namespace {

constexpr Rgba FIELD_FILL{3, 8, 24, 235};
constexpr Rgb FIELD_BORDER{52, 92, 150};
constexpr Rgba FIELD_HALO{40, 180, 255, 90};
constexpr const char* BULLET = "•";
constexpr std::uint64_t BLINK_MS = 500;

}  // namespace

Rect FrontView::field(std::string_view key, std::string_view label, std::string_view value, Rect r,
                      bool focused, const FieldOptions& options) {
  SDL_Surface* target = canvas();
  const int rad = s(9);
  text(label, r.x + s(2), r.y - s(20), {.color = MUTED, .size = 13});

  const GlassImage box = rounded({r.w, r.h}, rad, FIELD_FILL, opaque(focused ? CYAN : FIELD_BORDER),
                                 focused ? std::max(1, s(2)) : std::max(1, s(1)),
                                 focused ? std::optional<Rgba>(FIELD_HALO) : std::nullopt);
  compose(target, box.image.get(), r.x - box.pad, r.y - box.pad);

  std::string shown(value);
  if (options.secret) {
    // One bullet stands for one code point, not one byte, so a two-byte "é" shows as one. The swap
    // comes before the fitting below, which then measures the bullets.
    const std::size_t count = code_point_count(shown);
    shown.clear();
    for (std::size_t i = 0; i < count; ++i) shown += BULLET;
  }
  // This size has to match the 17 given to text below, or the fitting would measure another face
  // than the one drawn.
  TTF_Font* f = face(s(17));
  // The end of a long value is where the typing happens, so it stays in view.
  while (!shown.empty() && text_width(f, shown) > r.w - s(28)) drop_first_code_point(shown);

  {
    const ClipGuard keep(target);
    const int inset = s(4);
    // At unit 1 the text is confined to the box less 2 pixels on each side, which keeps it off the
    // border.
    const SDL_Rect clip{r.x + floor_div2(inset), r.y + floor_div2(inset), r.w - inset, r.h - inset};
    SDL_SetClipRect(target, &clip);
    const double text_y = r.centre_y() - floor_div2(TTF_FontHeight(f));
    Rect written{r.x + s(14), r.y, 0, 0};
    if (!shown.empty()) {
      written = text(shown, r.x + s(14), text_y, {.color = INK, .size = 17, .shadow = false});
    } else if (!options.placeholder.empty() && !focused) {
      text(options.placeholder, r.x + s(14), text_y, {.color = DIM, .size = 17, .shadow = false});
    }
    // The caret shows in every second half-second: hidden from 0 to 499 ms, drawn from 500 to 999.
    // In an empty field it stands where the text would begin.
    if (focused && (now_ms() / BLINK_MS) % 2 == 1) {
      const int x = shown.empty() ? r.x + s(14) : written.right() + s(2);
      draw_line(target, {x, r.y + s(10)}, {x, r.bottom() - s(10)}, opaque(CYAN), std::max(1, s(2)));
    }
  }
  buttons_.emplace_back(r, std::string(key));
  return r;
}

}  // namespace pallion::ui
