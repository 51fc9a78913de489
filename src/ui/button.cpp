/*
 * Draws one button on the frame's canvas and records where it can be clicked. The style string
 * chooses between the gold, the label-only and the glass look; each settles the label's colour,
 * and the label goes on last so that no background covers it. Hover is worked out from the pointer
 * that begin stored, and the rectangle and key join the list that clicked searches, so begin has
 * to run before any button of the frame.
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

struct GradientEnds {
  Rgb top;
  Rgb bottom;
};

constexpr GradientEnds PRIMARY_ENABLED{{255, 226, 120}, GOLD_DARK};
constexpr GradientEnds PRIMARY_HOVERED{{255, 240, 170}, {232, 160, 40}};
constexpr GradientEnds PRIMARY_DISABLED{{120, 120, 130}, {80, 80, 92}};
constexpr Rgba PRIMARY_HALO{255, 190, 60, 110};
constexpr Rgb PRIMARY_OUTLINE{255, 244, 200};
constexpr Rgb PRIMARY_DISABLED_LABEL{40, 40, 48};

constexpr Rgba SECONDARY_SELECTED{24, 60, 120, 230};
constexpr Rgba SECONDARY_HOVERED{14, 30, 72, 215};
constexpr Rgba SECONDARY_RESTING{10, 20, 52, 200};
constexpr Rgb SECONDARY_BORDER{64, 120, 190};

}  // namespace

Rect FrontView::button(std::string_view key, std::string_view label, Rect r,
                       const ButtonOptions& options) {
  SDL_Surface* target = canvas();
  // A disabled button never counts as hovered, so the branches below need not test for both.
  const bool hovered = options.enabled && r.contains(mouse_);
  const int rad = s(10);
  const int line = std::max(1, s(1));
  Rgb colour;
  bool bold = options.selected;
  if (options.style == "primary") {
    const GradientEnds ends = !options.enabled ? PRIMARY_DISABLED
                              : hovered        ? PRIMARY_HOVERED
                                               : PRIMARY_ENABLED;
    // With a transparent fill and no border this image adds only the halo, and a disabled button
    // gets none. The image extends past the button by pad, so it is placed that much further up
    // and left.
    const GlassImage glow =
        rounded({r.w, r.h}, rad, {0, 0, 0, 0}, std::nullopt, 1,
                options.enabled ? std::optional<Rgba>(PRIMARY_HALO) : std::nullopt);
    compose(target, glow.image.get(), r.x - glow.pad, r.y - glow.pad);
    compose(target, gradient({r.w, r.h}, ends.top, ends.bottom, rad).get(), r.x, r.y);
    outline_rounded_rect(target, r, rad, opaque(PRIMARY_OUTLINE), line);
    colour = options.enabled ? DARK_INK : PRIMARY_DISABLED_LABEL;
    bold = true;
  } else if (options.style == "ghost") {
    colour = hovered || options.selected ? CYAN : MUTED;
  } else {
    const Rgba fill = options.selected ? SECONDARY_SELECTED
                      : hovered        ? SECONDARY_HOVERED
                                       : SECONDARY_RESTING;
    const Rgba border = opaque(options.selected || hovered ? CYAN : SECONDARY_BORDER);
    const GlassImage glass = rounded({r.w, r.h}, rad, fill, border, line);
    compose(target, glass.image.get(), r.x, r.y);
    colour = options.enabled ? INK : DIM;
  }
  draw_button_label(label, r, colour, bold, options.size, options.style == "ghost" && hovered);
  // A disabled button leaves no hit box, so a click on it reaches whatever was registered beneath
  // it, or nothing.
  if (options.enabled) buttons_.emplace_back(r, std::string(key));
  return r;
}

// Button labels are cut without an ellipsis and have no shadow.
void FrontView::draw_button_label(std::string_view label, Rect r, Rgb colour, bool bold,
                                  double size, bool underline) {
  // The label never goes below 8 pixels: size 9 at unit 0.75 gives 7 and is raised to 8.
  TTF_Font* f = face(std::max(8, s(size)), bold);
  // Whole code points go from the end until 12 design units remain free; a very narrow button can
  // end up with an empty label.
  std::string shown(label);
  while (!shown.empty() && text_width(f, shown) > r.w - s(12)) drop_last_code_point(shown);
  const Image image = render_text(f, shown, colour);
  if (!image) return;
  const int tw = image->w;
  const int th = image->h;
  compose(canvas(), image.get(), r.centre_x() - floor_div2(tw), r.centre_y() - floor_div2(th));
  if (underline) {
    const int y = r.centre_y() + floor_div2(th);
    draw_line(canvas(), {r.centre_x() - floor_div2(tw), y}, {r.centre_x() + floor_div2(tw), y},
              opaque(colour));
  }
}

}  // namespace pallion::ui
