// Clicks through the kit's hit boxes, the title bar's places, the language
// buttons, dragging the borderless window, and the speed and status timing.
#include <fstream>
#include <sstream>

#include "launcher_fixture.hpp"

namespace pallion::launcher::gui::testing {
namespace {

namespace fs = std::filesystem;

// Looks up a control by its key among the kit's current hit boxes, so a test draws a frame first.
// Gives none when no box has that key.
std::optional<ui::Rect> hit_box(const Launcher& l, std::string_view key) {
  for (const auto& [rect, name] : l.ui->hit_boxes())
    if (name == key) return rect;
  return std::nullopt;
}

TEST_F(LauncherTest, TitleBar_PutsItsButtonsAtTheLayoutsPlaces) {
  struct Case {
    int w, h;
    std::vector<std::pair<const char*, ui::Rect>> boxes;
  };
  // The second size scales by 0.75, and halves go to the even number: 42 x 0.75 = 31.5 becomes 32,
  // but 46 x 0.75 = 34.5 becomes 34.
  std::vector<Case> cases = {
      {1280,
       720,
       {{"close", {1228, 10, 42, 34}},
        {"minimize", {1180, 10, 42, 34}},
        {"language:es", {1116, 10, 46, 34}},
        {"language:en", {1064, 10, 46, 34}},
        {"language:pt-BR", {1012, 10, 46, 34}}}},
      {960,
       540,
       {{"close", {921, 8, 32, 26}},
        {"minimize", {885, 8, 32, 26}},
        {"language:es", {838, 8, 34, 26}},
        {"language:en", {800, 8, 34, 26}},
        {"language:pt-BR", {762, 8, 34, 26}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    SDL_SetWindowSize(window_, c.w, c.h);
    Launcher& l = start();
    finish_run();
    l.draw();
    for (const auto& [key, rect] : c.boxes) EXPECT_EQ(hit_box(l, key), rect) << key;
    launcher_.reset();
  }
}

TEST_F(LauncherTest, LanguageButton_ChangesTheLanguageAndSavesAtOnce) {
  fs::create_directories(appdata_ / "OrvandelKorvane");
  // "fr" is not offered, so the launcher starts in pt-BR; "x" is a member it does not know and
  // must survive the save.
  std::ofstream(appdata_ / "OrvandelKorvane" / "launcher.json") << R"({"language": "fr", "x": 1})";
  Launcher& l = start();
  EXPECT_EQ(l.language, "pt-BR");
  finish_run();
  l.draw();
  // The centre of the language:en box: 1064 + 23 and 10 + 17.
  click(1087, 27);  // EN
  EXPECT_EQ(l.language, "en");
  std::ifstream in(appdata_ / "OrvandelKorvane" / "launcher.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), R"({"language": "en", "x": 1})");
  EXPECT_EQ(l.state, "ready") << "the language never changes the state";
  // Calls the action directly, since no button for this language exists to be clicked.
  l.action("language:fr");
  EXPECT_EQ(l.language, "en") << "only the three languages exist";
}

TEST_F(LauncherTest, CloseButton_EndsTheLoopWhenNoRunIsActive) {
  Launcher& l = start();
  finish_run();
  l.draw();
  click(1240, 20);
  EXPECT_FALSE(l.running);
}

TEST_F(LauncherTest, TopBand_DragsTheWindowButControlsDoNot) {
  Launcher& l = start();
  finish_run();
  SDL_SetWindowPosition(window_, 100, 100);
  click(500, 1);
  EXPECT_EQ(l.drag, (ui::Point{500, 1})) << "before any frame the unit is 1.0";
  l.draw();
  // At unit 1.0 the band covers the rows 0 to 63, so this is its last row and 64 below is the
  // first one outside.
  click(600, 63);
  ASSERT_EQ(l.drag, (ui::Point{600, 63}));
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  // 40 right of and 10 below the grabbed point, which takes the window from (100, 100) to (140,
  // 110).
  motion.motion.x = 640;
  motion.motion.y = 73;
  l.handle(motion);
  int x = 0;
  int y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  EXPECT_EQ(x, 140);
  EXPECT_EQ(y, 110);
  SDL_Event up{};
  up.type = SDL_MOUSEBUTTONUP;
  up.button.button = SDL_BUTTON_LEFT;
  l.handle(up);
  EXPECT_EQ(l.drag, std::nullopt);

  click(600, 64);
  EXPECT_EQ(l.drag, std::nullopt) << "below the band";
  // This point lies in the band but on the EN button, and the control takes precedence over the
  // drag.
  click(1087, 27);
  EXPECT_EQ(l.drag, std::nullopt) << "a control in the band";
}

TEST_F(LauncherTest, Speed_IsSampledHalfSecondlyAndSmoothed) {
  Gate gate;
  // Set on the run's thread and read on the test's. The Updater stays alive while the gate holds
  // its run.
  std::atomic<Updater*> run = nullptr;
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    run = &u;
    gate.wait(u);
    return sample_result();
  };
  now_ = 10.0;
  Launcher& l = start();
  pump_until([&] { return run.load() != nullptr; });
  struct Sample {
    double time;
    std::int64_t bytes;
    double speed;
  };
  // The first sample is taken whole: 1000 bytes in 1 s. Later ones count 0.3 against 0.7 for the
  // old speed: 0.7 x 1000 + 0.3 x 2000 = 1300. At 12.4 only 0.4 s have passed, so the 9000 is
  // ignored, and at 13.0 the rate is (4000 - 3000) / 1 s, giving 0.7 x 1300 + 0.3 x 1000 = 1210.
  for (Sample s : {Sample{11.0, 1000, 1000.0}, Sample{12.0, 3000, 1300.0},
                   Sample{12.4, 9000, 1300.0}, Sample{13.0, 4000, 1210.0}}) {
    now_ = s.time;
    run.load()->downloaded = s.bytes;
    l.step();
    EXPECT_DOUBLE_EQ(l.speed, s.speed) << "at " << s.time;
  }
  // Without this the run stays in the gate and finish_run() waits until its limit.
  gate.open();
  finish_run();
}

TEST_F(LauncherTest, ServerStatus_IsCheckedAtOnceThenEveryInterval) {
  Launcher& l = start({.status_interval = 30.0});
  l.step();
  // The clock starts at 100, so the first check sets the next one to 100 + 30.
  EXPECT_EQ(l.next_status, 130.0);
  now_ = 129.0;
  l.step();
  EXPECT_EQ(l.next_status, 130.0);
  now_ = 130.5;
  l.step();
  // Counted from the time of the check, 130.5 + 30, not from the planned 130, so a late step moves
  // all later checks.
  EXPECT_EQ(l.next_status, 160.5);
  finish_run();
}

}  // namespace
}  // namespace pallion::launcher::gui::testing
