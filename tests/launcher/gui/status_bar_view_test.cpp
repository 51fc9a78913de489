#include "launcher/gui/status_bar_view.hpp"

#include <gtest/gtest.h>

#include "launcher/gui/panel_pixels.hpp"
#include "ui/palette.hpp"

namespace pallion::launcher::gui {
namespace {

using testing::DARK;
using testing::extent_of;
using testing::hit_box;
using testing::hit_keys;
using testing::PanelCanvas;
using ui::pixel_at;
using ui::Rect;
using ui::Rgba;

constexpr Rgba TRACK{14, 28, 64, 255};
constexpr Rgba CYAN = ui::opaque(ui::CYAN);
constexpr Rgba GREEN = ui::opaque(ui::SUCCESS);
// The middle row of the track at 1280×720, where its rounded ends do not cut.
constexpr int TRACK_ROW = 639;

StatusRecord record(std::optional<double> fraction, std::string title = "Title") {
  return {std::move(title), "detail", fraction, ui::INK};
}

void draw(PanelCanvas& c, std::string_view state, bool playable, const StatusRecord& r,
          double time = 0) {
  draw_status_bar(c.view, c.get(), r,
                  {.state = state, .language = "en", .playable = playable, .time = time});
}

// Where the track is lit: the first and last column of row that is colour.
std::pair<int, int> lit(SDL_Surface* s, Rgba colour, int row = TRACK_ROW) {
  const Rect e = extent_of(s, colour, {0, row, s->w, 1});
  return {e.x, e.right() - 1};
}

TEST(StatusBarView, ReadyLayoutAt1280x720) {
  PanelCanvas c(1280, 720);
  draw(c, "ready", true, record(1.0));
  EXPECT_EQ(hit_keys(c.view), (std::vector<std::string>{"play", "folder", "repair"}));
  EXPECT_EQ(hit_box(c.view, "play"), (Rect{942, 604, 280, 64}));
  EXPECT_EQ(hit_box(c.view, "folder"), (Rect{756, 592, 150, 32}));
  EXPECT_EQ(hit_box(c.view, "repair"), (Rect{596, 592, 150, 32}));
  // The track is full and green from x 58 to 906.
  EXPECT_EQ(lit(c.get(), GREEN), std::make_pair(58, 905));
  EXPECT_EQ(extent_of(c.get(), GREEN, {0, 620, 1280, 40}).y, 634);
  EXPECT_EQ(extent_of(c.get(), GREEN, {0, 620, 1280, 40}).bottom(), 644);
}

TEST(StatusBarView, ReadyLayoutAt960x540) {
  PanelCanvas c(960, 540);
  draw(c, "ready", true, record(1.0));
  // u = 0.75: the bar is (24, 435, 912, 84) and its centre line y 477.
  EXPECT_EQ(hit_box(c.view, "play"), (Rect{706, 453, 210, 48}));
  EXPECT_EQ(hit_box(c.view, "folder"), (Rect{567, 444, 112, 24}));
  EXPECT_EQ(hit_box(c.view, "repair"), (Rect{447, 444, 112, 24}));
  const Rect track = extent_of(c.get(), GREEN, {0, 470, 960, 20});
  EXPECT_EQ(track.x, 44);
  EXPECT_EQ(track.right(), 679);
  EXPECT_EQ(track.y, 475);
  EXPECT_EQ(track.h, 8);
}

TEST(StatusBarView, ButtonSetsOfEachState) {
  struct Case {
    std::string state;
    bool playable;
    std::vector<std::string> keys;
    std::vector<Rect> rects;
    int track_end;
  };
  const Case cases[] = {
      {"checking", true, {"cancel"}, {{942, 604, 280, 64}}, 906},
      {"updating", false, {"cancel"}, {{942, 604, 280, 64}}, 906},
      {"error", false, {"retry", "folder", "repair"}, {{942, 604, 280, 64}}, 906},
      {"error",
       true,
       {"anyway", "retry", "folder", "repair"},
       {{972, 604, 250, 64}, {742, 604, 220, 64}, {556, 592, 150, 32}, {396, 592, 150, 32}},
       706},
      // Play is drawn but disabled: no hit box, and no small buttons.
      {"running", true, {}, {}, 906},
      {"ready", false, {"folder", "repair"}, {{756, 592, 150, 32}, {596, 592, 150, 32}}, 906},
  };
  for (const Case& k : cases) {
    PanelCanvas c(1280, 720);
    draw(c, k.state, k.playable, record(0.0));
    SCOPED_TRACE(k.state + (k.playable ? " with the game" : " without the game"));
    EXPECT_EQ(hit_keys(c.view), k.keys);
    for (std::size_t i = 0; i < k.rects.size(); ++i) {
      EXPECT_EQ(hit_box(c.view, k.keys[i]), k.rects[i]) << k.keys[i];
    }
    EXPECT_EQ(lit(c.get(), TRACK), std::make_pair(58, k.track_end - 1));
  }
}

TEST(StatusBarView, DisabledPlayIsGreyAndEnabledPlayGold) {
  PanelCanvas running(1280, 720);
  draw(running, "running", true, record(1.0));
  PanelCanvas ready(1280, 720);
  draw(ready, "ready", true, record(1.0));
  // The gradient's second row (the first is the outline): grey when
  // disabled, light gold when enabled.
  EXPECT_EQ(pixel_at(running.get(), 1082, 605), (Rgba{119, 119, 129, 255}));
  EXPECT_EQ(pixel_at(ready.get(), 1082, 605), (Rgba{254, 225, 118, 255}));
}

TEST(StatusBarView, FillWidthFollowsTheFraction) {
  struct Case {
    double fraction;
    Rgba colour;
    int last;  // the last lit column, or -1 for no fill
  };
  const Case cases[] = {
      {0.001, CYAN, 67},                      // at least s(10) wide
      {0.5, CYAN, 481},                       // 424 of 848
      {0.999, CYAN, 904},                     // 847 wide
      {1.0, GREEN, 905},  {1.2, GREEN, 905},  // never beyond the track
      {0.0, CYAN, -1},
  };
  for (const Case& k : cases) {
    PanelCanvas c(1280, 720);
    draw(c, "updating", true, record(k.fraction));
    if (k.last < 0) {
      EXPECT_EQ(extent_of(c.get(), CYAN, {0, 630, 1280, 20}), Rect{}) << k.fraction;
      EXPECT_EQ(lit(c.get(), TRACK), std::make_pair(58, 905));
    } else {
      EXPECT_EQ(lit(c.get(), k.colour), std::make_pair(58, k.last)) << k.fraction;
    }
  }
}

TEST(StatusBarView, SweepCrossesTheTrackEvery1Point6Seconds) {
  struct Case {
    double time;
    int first, last;  // lit columns; first > last: nothing lit
  };
  // The band is 212 pixels wide (a quarter of 848) and travels 1060.
  const Case cases[] = {
      {0.0, 1, 0},     {1.6, 1, 0},     {3.2, 1, 0},     {4.8, 1, 0},      {160.0, 1, 0},
      {0.8, 376, 587}, {2.4, 376, 587}, {0.08, 58, 110}, {1.52, 853, 905},
  };
  for (const Case& k : cases) {
    PanelCanvas c(1280, 720);
    draw(c, "checking", true, record(std::nullopt), k.time);
    SCOPED_TRACE(k.time);
    if (k.first > k.last) {
      EXPECT_EQ(extent_of(c.get(), CYAN, {0, 630, 1280, 20}), Rect{});
      EXPECT_EQ(lit(c.get(), TRACK), std::make_pair(58, 905));
    } else {
      EXPECT_EQ(lit(c.get(), CYAN), std::make_pair(k.first, k.last));
    }
  }
}

// The title's pixels, drawn in GOLD: strong red and little blue, which
// nothing else on the bar left of the buttons has.
Rect title_extent(std::string_view state) {
  PanelCanvas c(1280, 720);
  const StatusRecord r{std::string(200, 'n'), "", 1.0, ui::GOLD};
  draw(c, state, true, r);
  return testing::extent_where(c.get(), {0, 580, 940, 30},
                               [](Rgba p) { return p.r > 200 && p.b < 150; });
}

TEST(StatusBarView, TitleRoomIsNarrowerBesideTheSmallButtons) {
  // Updating: room 854, and nothing drawn over the title's end. The cut
  // text ends within one letter and the ellipsis's own margin of the room.
  const Rect updating = title_extent("updating");
  EXPECT_GE(updating.x, 58);
  EXPECT_LE(updating.right(), 58 + 854);
  EXPECT_GT(updating.right(), 58 + 854 - 30);
  // Ready and error leave room for the small buttons (which lie over the
  // room's last pixels).
  EXPECT_LE(title_extent("ready").right(), 58 + 554);
  EXPECT_LE(title_extent("error").right(), 58 + 354);
}

TEST(StatusBarView, DetailAndVersionLine) {
  PanelCanvas c(1280, 720);
  draw(c, "ready", true, {"Ready", std::string(300, 'm'), 1.0, ui::SUCCESS});
  // The detail's cores in MUTED, cut to the track's width.
  const Rect detail = extent_of(c.get(), ui::opaque(ui::MUTED), {0, 650, 1280, 30});
  EXPECT_GE(detail.x, 58);
  EXPECT_GE(detail.y, 654);
  EXPECT_LE(detail.right(), 906);
  EXPECT_GT(detail.right(), 906 - 30);
  // "Launcher 0.3.0" in DIM under the bar, ending at x 1240.
  // Its strongest pixels: the blue of DIM against a dark, faintly haloed
  // background.
  const Rect version =
      testing::extent_where(c.get(), {0, 692, 1280, 28}, [](Rgba p) { return p.b > 110; });
  EXPECT_GE(version.y, 698);
  EXPECT_LE(version.right(), 1240);
  EXPECT_GT(version.right(), 1236);
  EXPECT_GT(version.w, 50);
}

}  // namespace
}  // namespace pallion::launcher::gui
