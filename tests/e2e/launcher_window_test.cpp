// The packaged launcher's window on a real X display: it checks, updates and
// becomes ready against a real origin, speaks the language the player picks
// and keeps it across a restart, plays the game under the install lock and
// comes back when the game ends, and closes on Escape. Each test leaves its
// screenshots in the build folder's "screenshots" for a person to look at.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "install_lock_probe.hpp"
#include "launcher_package.hpp"
#include "support/durable_file.hpp"
#include "support/origin.hpp"
#include "ui/palette.hpp"
#include "ui/rect.hpp"
#include "window_session.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

const std::string TITLE = "Orvandel Korvane";

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The places the layout fixes at 1280 × 720, relative to the window.
struct Layout {
  static constexpr ui::Rect PT{1012, 10, 46, 34};
  static constexpr ui::Rect EN{1064, 10, 46, 34};
  static constexpr ui::Rect ES{1116, 10, 46, 34};
  static constexpr ui::Rect CLOSE{1228, 10, 42, 34};
  static constexpr ui::Rect MAIN_BUTTON{942, 604, 280, 64};
  static constexpr ui::Rect TRACK{58, 634, 848, 10};
};

class LauncherWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() { IMG_Init(IMG_INIT_PNG); }

  void SetUp() override {
    ::setenv("LOCALAPPDATA", (scene.root() / "appdata").c_str(), 1);
    scene.make_sample_game();
  }

  void TearDown() override {
    if (launcher && !launcher->poll()) {
      launcher->stop(true);
      launcher->wait();
    }
  }

  // The packaged launcher's window face, with game arguments that tell the
  // sample game where to note that it ran.
  void start_launcher() {
    launcher = platform::ChildProcess::start({
        .program = scene.package() / "Pallion.exe",
        .args = {"--install-dir", scene.install().string(), "--marker", marker().string()},
        .output_file = scene.root() / "launcher-output.txt",
    });
    // Generous, since the wait ends as soon as the window shows: a loaded
    // machine running tests two at a time can be slow with a first window.
    window = display.wait_shown(TITLE, 60);
    ASSERT_TRUE(window) << "the launcher window did not appear; the display shows\n"
                        << display.window_names() << "the launcher printed\n"
                        << read_file_text(scene.root() / "launcher-output.txt");
    ASSERT_EQ(window->width, 1280);
    ASSERT_EQ(window->height, 720);
  }

  fs::path marker() const { return scene.root() / "played.txt"; }

  ui::Image shot(const std::string& name) {
    return display.screenshot(screenshot_folder() / (test_name() + "-" + name + ".png"));
  }

  std::string test_name() const {
    return testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  ui::Rgba at(SDL_Surface* screen, ui::Rect r) const {
    return average(screen, window->x + r.x + 4, window->y + r.y + 4, r.w - 8, r.h - 8);
  }

  void click(ui::Rect r) const {
    display.click(window->x + r.centre_x(), window->y + r.centre_y());
  }

  void wait_for_file(const fs::path& path, double seconds) const {
    for (double waited = 0; waited < seconds && !fs::exists(path); waited += 0.1) pause(0.1);
    ASSERT_TRUE(fs::exists(path)) << path << " never appeared";
  }

  // The ready bar: the Play button in gold and the whole track lit green.
  void expect_ready(SDL_Surface* screen) const {
    EXPECT_TRUE(gold(at(screen, Layout::MAIN_BUTTON)));
    for (int x : {70, 480, 890})
      EXPECT_TRUE(near(ui::pixel_at(screen, window->x + x, window->y + 639), ui::SUCCESS))
          << "track at x " << x;
  }

  // Whether the window shows a frame: the title bar's buttons are never black.
  bool drawn(SDL_Surface* screen) const {
    const ui::Rgba close = at(screen, Layout::CLOSE);
    return close.r + close.g + close.b > 0;
  }

  // A screenshot once the window has drawn a frame, or null. A window can be
  // shown well before its first frame, and a run against a quick origin can
  // end before it too, when a loaded machine is slow to load the art.
  ui::Image drawn_shot(const std::string& name) {
    ui::Image screen = shot(name);
    for (int i = 0; i < 120 && !(screen && drawn(screen.get())); ++i) {
      pause(0.25);
      screen = shot(name);
    }
    if (!(screen && drawn(screen.get()))) return nullptr;
    return screen;
  }

  // The selected language's button is lit: its glass is clearly bluer than
  // the other two, whatever part of the map shows through them.
  void expect_selected(SDL_Surface* screen, ui::Rect chosen) const {
    int lit = at(screen, chosen).b;
    for (ui::Rect r : {Layout::PT, Layout::EN, Layout::ES})
      if (r != chosen) {
        EXPECT_GT(lit - at(screen, r).b, 30) << "button at x " << r.x;
      }
  }

  void close_by_escape() {
    display.click(window->x + 640, window->y + 100);  // the pointer's window gets the keys
    display.key("Escape");
    for (int i = 0; i < 100 && !launcher->poll(); ++i) pause(0.1);
    ASSERT_TRUE(launcher->poll()) << "the launcher did not end";
    EXPECT_EQ(*launcher->poll(), 0);
  }

  XDisplay display;
  LauncherScene scene;
  std::optional<platform::ChildProcess> launcher;
  std::optional<WindowPlace> window;
};

TEST_F(LauncherWindow, ChecksUpdatesAndBecomesReadyAgainstASlowOrigin) {
  // A big, incompressible file keeps the archive download going while it
  // drips; the manifest's delay holds the window in its checking state.
  std::string noise(5000, '\0');
  std::uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  write_file(scene.game() / "_internal" / "data" / "noise.bin", noise);
  scene.publish_release("1-0", 1);
  fs::path served = scene.root() / "served";
  fs::create_directories(served);
  fs::copy(scene.origin_dir(), served / "updates", fs::copy_options::recursive);
  Origin origin({.root = served, .port = PALLION_TEST_ORIGIN_PORT});
  origin.fault("/updates/manifests/1-0.json", {.stall_seconds = 4});
  int archives = 0;
  for (const auto& entry : fs::directory_iterator(served / "updates" / "archives")) {
    origin.fault("/updates/archives/" + entry.path().filename().string(), {.drip_seconds = 0.002});
    ++archives;
  }
  ASSERT_EQ(archives, 1);

  ASSERT_NO_FATAL_FAILURE(start_launcher());
  // The first frame comes once the window has loaded its art, which a busy
  // machine can take seconds over; the manifest's delay keeps the run
  // checking meanwhile.
  ui::Image checking = drawn_shot("checking");
  ASSERT_TRUE(checking) << "no frame drawn";
  EXPECT_FALSE(gold(at(checking.get(), Layout::MAIN_BUTTON))) << "Cancel, not Play, while checking";
  expect_selected(checking.get(), Layout::PT);

  pause(4.5);
  ui::Image updating = shot("updating");
  ASSERT_TRUE(updating);
  EXPECT_FALSE(gold(at(updating.get(), Layout::MAIN_BUTTON))) << "Cancel, not Play, while updating";
  EXPECT_TRUE(near(ui::pixel_at(updating.get(), window->x + 62, window->y + 639), ui::CYAN, 30))
      << "part of the track lit";

  ASSERT_NO_FATAL_FAILURE(wait_for_file(scene.work() / "last-result.json", 60));
  pause(1.0);
  ui::Image ready = drawn_shot("ready");
  ASSERT_TRUE(ready) << "no frame drawn";
  expect_ready(ready.get());
  close_by_escape();
}

TEST_F(LauncherWindow, PlaysUnderTheLockAndKeepsTheChosenLanguage) {
  // The sample game notes its arguments, stays a moment, then ends.
  write_file(scene.game() / "PLXClient.exe",
             "#!/bin/sh\necho \"$@\" > \"$2\"\nsleep 3\necho ended >> \"$2\"\n");
  scene.publish_release("1-0", 1);
  scene.serve();

  ASSERT_NO_FATAL_FAILURE(start_launcher());
  ASSERT_NO_FATAL_FAILURE(wait_for_file(scene.work() / "last-result.json", 60));
  pause(1.0);
  ui::Image ready = drawn_shot("ready");
  ASSERT_TRUE(ready) << "no frame drawn";
  expect_ready(ready.get());
  expect_selected(ready.get(), Layout::PT);
  EXPECT_TRUE(gold(at(ready.get(), Layout::MAIN_BUTTON)));

  click(Layout::EN);
  pause(0.5);
  ui::Image english = shot("english");
  expect_selected(english.get(), Layout::EN);

  click(Layout::MAIN_BUTTON);
  ASSERT_TRUE(display.wait_hidden(TITLE, 10)) << "the window hides while the game runs";
  ASSERT_NO_FATAL_FAILURE(wait_for_file(marker(), 10));
  EXPECT_TRUE(install_lock_held(scene.work())) << "the game runs under the install lock";
  window = display.wait_shown(TITLE, 20);
  ASSERT_TRUE(window) << "the window comes back when the game ends";
  EXPECT_EQ(read_file_text(marker()), "--marker " + marker().string() + "\nended\n");
  pause(2.0);
  ui::Image back = shot("back");
  expect_ready(back.get());
  close_by_escape();

  fs::remove(scene.work() / "last-result.json");
  ASSERT_NO_FATAL_FAILURE(start_launcher());
  ASSERT_NO_FATAL_FAILURE(wait_for_file(scene.work() / "last-result.json", 60));
  pause(1.0);
  ui::Image restarted = drawn_shot("restarted");
  ASSERT_TRUE(restarted) << "no frame drawn";
  expect_selected(restarted.get(), Layout::EN);
  EXPECT_EQ(read_file_text(scene.root() / "appdata" / "OrvandelKorvane" / "launcher.json"),
            R"({"language": "en"})");
  click(Layout::CLOSE);
  for (int i = 0; i < 50 && !launcher->poll(); ++i) pause(0.1);
  ASSERT_TRUE(launcher->poll()) << "the close button ends an idle launcher";
}

// A mirror that replays a head past its signed expiry: the window fails,
// never shows the game as up to date, and the installed game is still one
// click away.
TEST_F(LauncherWindow, AnExpiredHeadFailsButThePlayerCanStillPlay) {
  static constexpr ui::Rect ANYWAY{972, 604, 250, 64};
  write_file(scene.game() / "PLXClient.exe", "#!/bin/sh\necho \"$@\" > \"$2\"\n");
  scene.publish_release("1-0", 1);
  scene.serve();
  ProcessResult installed =
      scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
  ASSERT_EQ(installed.exit_code, 0) << read_file_text(scene.work() / "last-error.json");
  fs::remove(scene.work() / "last-result.json");
  scene.expire_head();

  ASSERT_NO_FATAL_FAILURE(start_launcher());
  ui::Image failed;
  for (int i = 0; i < 120 && !(failed && gold(at(failed.get(), ANYWAY))); ++i) {
    pause(0.5);
    failed = shot("expired");
  }
  ASSERT_TRUE(failed && gold(at(failed.get(), ANYWAY))) << "the play-anyway button";
  EXPECT_FALSE(gold(at(failed.get(), {742, 604, 220, 64}))) << "try again is secondary";
  EXPECT_FALSE(near(ui::pixel_at(failed.get(), window->x + 480, window->y + 639), ui::SUCCESS))
      << "the track is not lit: nothing is up to date";
  EXPECT_FALSE(fs::exists(scene.work() / "last-result.json"));

  click(ANYWAY);
  ASSERT_NO_FATAL_FAILURE(wait_for_file(marker(), 20));
  EXPECT_EQ(read_file_text(marker()), "--marker " + marker().string() + "\n");
  window = display.wait_shown(TITLE, 20);
  ASSERT_TRUE(window) << "the window comes back when the game ends";
  close_by_escape();
}

}  // namespace
}  // namespace pallion::testbench
