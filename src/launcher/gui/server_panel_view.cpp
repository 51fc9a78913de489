/*
 * Draws the server panel from texts that are already translated. The panel is placed first, and
 * the rectangle it returns anchors the heading, the status dot, the two version rows and the
 * optional place line. Nothing is kept between frames, and design units go through the view's
 * scaling.
 */
#include "launcher/gui/server_panel_view.hpp"

#include <array>

#include "ui/palette.hpp"
#include "ui/shapes.hpp"

namespace pallion::launcher::gui {
namespace {

// Any other status, "unknown" included, gets gold, so a new status word needs no change here to be
// drawn.
ui::Rgb status_colour(const std::string& status) {
  if (status == "online") return ui::SUCCESS;
  if (status == "offline") return ui::DANGER;
  return ui::GOLD;
}

void draw_version(ui::FrontView& v, const ui::Rect& panel, int y, const std::string& label,
                  const std::string& value) {
  const int x = panel.x + v.s(24);
  v.text(label, x, y, {.color = ui::DIM, .size = 13});
  v.text(value, panel.right() - v.s(24), y, {.size = 13, .right = true});
}

// A small cyan diamond marks the place line under the panel.
void draw_place(ui::FrontView& v, SDL_Surface* canvas, const ui::Rect& panel,
                const std::string& place) {
  // This row lies below the panel's rectangle. At scale 1 the diamond spans 4 to 16 below cy and
  // 12 across, leaving 8 before the text.
  const int cy = panel.bottom() + v.s(18);
  const std::array<ui::PointF, 4> diamond{{
      {double(panel.x + v.s(6)), double(cy + v.s(4))},
      {double(panel.x + v.s(12)), double(cy + v.s(10))},
      {double(panel.x + v.s(6)), double(cy + v.s(16))},
      {double(panel.x), double(cy + v.s(10))},
  }};
  ui::fill_polygon(canvas, diamond, ui::opaque(ui::CYAN));
  v.text(place, panel.x + v.s(20), cy, {.color = ui::MUTED, .size = 13});
}

}  // namespace

void draw_server_panel(ui::FrontView& v, SDL_Surface* canvas, const ServerText& text) {
  // The offset of 372 is the width of 340 plus a right margin of 32: at scale 1 a canvas 1280 wide
  // puts the panel at 908 to 1248.
  const ui::Rect panel =
      v.panel({canvas->w - v.s(372), v.s(168), v.s(340), v.s(150)}, {.alpha = 196});
  const int x = panel.x + v.s(24);
  const int y = panel.y + v.s(20);
  v.text(text.heading, x, y, {.size = 18, .bold = true});
  v.status_dot(panel.right() - v.s(110), y + v.s(11), status_colour(text.status),
               text.status_label);
  draw_version(v, panel, y + v.s(46), text.installed_label, text.installed);
  draw_version(v, panel, y + v.s(74), text.latest_label, text.latest);
  if (text.has_place) draw_place(v, canvas, panel, text.place);
}

}  // namespace pallion::launcher::gui
