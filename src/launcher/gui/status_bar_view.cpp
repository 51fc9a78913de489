/*
 * Draws the status bar at the bottom of the window from a finished status record and the current
 * state. The state picks the buttons, which are placed from the right; the leftmost one then fixes
 * how much width the title, the progress track and the detail text get. Progress is either a
 * filled part of the track or, without a fraction, a moving band that depends on the time alone,
 * so no animation state is kept.
 */
#include "launcher/gui/status_bar_view.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "launcher/gui/strings.hpp"
#include "ui/palette.hpp"
#include "ui/rounding.hpp"
#include "ui/shapes.hpp"

namespace pallion::launcher::gui {
namespace {

constexpr ui::Rgba TRACK{14, 28, 64, 255};
constexpr double SWEEP_SECONDS = 1.6;

// The views own no text; buttons_of fills them with string literals, which outlive every copy.
struct ButtonSpec {
  std::string_view key;
  std::string_view label;  // a string key
  std::string_view style;
  double size;
  int width;  // design units
};

// Right to left, as they are laid out from the bar's right end.
std::vector<ButtonSpec> buttons_of(std::string_view state, bool playable) {
  if (state == "checking" || state == "updating") {
    return {{"cancel", "cancel", "secondary", 18, 280}};
  }
  // Without a playable game, retry is the only way on and takes the primary style. With one,
  // "anyway" becomes primary and retry moves to its left.
  if (state == "error" && !playable) return {{"retry", "retry", "primary", 20, 280}};
  if (state == "error") {
    return {{"anyway", "anyway", "primary", 15, 250}, {"retry", "retry", "secondary", 15, 220}};
  }
  return {{"play", "play", "primary", 24, 280}};
}

struct PlacedButton {
  ButtonSpec spec;
  ui::Rect rect;
};

std::vector<PlacedButton> place_buttons(const ui::FrontView& v, const ui::Rect& bar,
                                        const std::vector<ButtonSpec>& specs) {
  std::vector<PlacedButton> placed;
  // Each button's left edge, less a gap of 10, is the next one's right edge. At scale 1 with
  // bar.right() at 1000, widths 250 and 220 give x = 724 and then 494.
  int right = bar.right() - v.s(26);
  for (const ButtonSpec& spec : specs) {
    const int w = v.s(spec.width);
    const int h = v.s(64);
    placed.push_back({spec, {right - w, bar.centre_y() - ui::floor_div2(h), w, h}});
    right = placed.back().rect.x - v.s(10);
  }
  return placed;
}

// A band a quarter of the track wide that enters at the left end and leaves
// at the right end once every 1.6 seconds.
void draw_sweep(SDL_Surface* canvas, const ui::FrontView& v, const ui::Rect& track, double time) {
  const int span = ui::round_half_even(track.w * 0.25);
  // The remainder keeps phase within one sweep. With a track of 400 and a span of 100, time 4.0
  // gives phase 0.8 and offset 150; at phase 0 the offset is -100, wholly left of the track.
  const double phase = time - std::floor(time / SWEEP_SECONDS) * SWEEP_SECONDS;
  const int offset = ui::round_half_even(phase / SWEEP_SECONDS * (track.w + span)) - span;
  const int start = track.x + std::max(0, offset);
  // Both ends are clipped to the track: in that example, offset -50 leaves a band 50 wide at the
  // left end.
  const int width = std::max(
      0, std::min(track.right(), track.x + offset + span) - std::max(track.x, track.x + offset));
  if (width > 0) {
    ui::fill_rounded_rect(canvas, {start, track.y, width, track.h}, v.s(5), ui::opaque(ui::CYAN));
  }
}

void draw_progress(SDL_Surface* canvas, const ui::FrontView& v, const ui::Rect& track,
                   std::optional<double> fraction, double time) {
  if (!fraction) return draw_sweep(canvas, v, track, time);
  if (*fraction <= 0) return;
  // The minimum equals the track's height, so a tiny fraction still has room for both rounded
  // ends. A fraction above 1 fills the track and no more.
  const int width = std::max(v.s(10), ui::round_half_even(track.w * std::min(1.0, *fraction)));
  const ui::Rgb colour = *fraction < 1 ? ui::CYAN : ui::SUCCESS;
  ui::fill_rounded_rect(canvas, {track.x, track.y, width, track.h}, v.s(5), ui::opaque(colour));
}

void draw_small_buttons(ui::FrontView& v, const ui::Rect& bar, const ui::Rect& track,
                        std::string_view language) {
  const int w = v.s(150);
  const int h = v.s(32);
  const int y = bar.y + v.s(12);
  v.button("folder", t(language, "folder"), {track.right() - w, y, w, h}, {.size = 13});
  v.button("repair", t(language, "repair"), {track.right() - w - v.s(160), y, w, h}, {.size = 13});
}

}  // namespace

void draw_status_bar(ui::FrontView& v, SDL_Surface* canvas, const StatusRecord& record,
                     const BarInput& in) {
  const int w = canvas->w;
  const int h = canvas->h;
  const ui::Rect bar = v.panel({v.s(32), h - v.s(140), w - v.s(64), v.s(112)});
  const int x0 = bar.x + v.s(26);
  const auto buttons = place_buttons(v, bar, buttons_of(in.state, in.playable));
  // The track's width depends on this edge, so the buttons are placed before the text but drawn
  // after it.
  int left = bar.right();
  for (const auto& b : buttons) left = std::min(left, b.rect.x);

  const bool wide_buttons = in.state == "ready" || in.state == "error";
  const int room = left - x0 - v.s(wide_buttons ? 330 : 30);
  v.text(record.title, x0, bar.y + v.s(18),
         {.color = record.colour, .size = 18, .bold = true, .width = room});

  const ui::Rect track{x0, bar.y + v.s(54), left - x0 - v.s(36), v.s(10)};
  ui::fill_rounded_rect(canvas, track, v.s(5), TRACK);
  draw_progress(canvas, v, track, record.fraction, in.time);
  v.text(record.detail, x0, bar.y + v.s(74), {.color = ui::MUTED, .size = 13, .width = track.w});

  for (const auto& b : buttons) {
    // Play is the fallback button for every other state, so it also appears, disabled, while the
    // game cannot be started. The other buttons are always enabled.
    const bool enabled = b.spec.key != "play" || (in.state == "ready" && in.playable);
    v.button(b.spec.key, t(in.language, b.spec.label), b.rect,
             {.style = b.spec.style, .enabled = enabled, .size = b.spec.size});
  }
  if (wide_buttons) draw_small_buttons(v, bar, track, in.language);
  // The bar starts 140 above the canvas bottom and is 112 tall, which leaves 28 units below it for
  // this line.
  v.text(t(in.language, "launcher", {{"version", std::string(LAUNCHER_VERSION)}}),
         bar.right() - v.s(8), bar.bottom() + v.s(6),
         {.color = ui::DIM, .size = 11, .right = true});
}

}  // namespace pallion::launcher::gui
