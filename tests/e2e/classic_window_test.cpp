#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "launcher_package.hpp"
#include "platform/process.hpp"
#include "support/durable_file.hpp"
#include "support/json_text.hpp"
#include "support/origin.hpp"
#include "support/screenshot.hpp"
#include "support/xvfb_display.hpp"

// The packaged launcher's classic window as a player meets it: a real Tk
// window on Xvfb, the update origin served over TLS, clicks sent by xdotool,
// the screen read back from screenshots. Without a window manager the
// window sits at the screen's top left corner, 580 x 305 pixels.
namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr Rgb BACKGROUND{8, 11, 40};
constexpr Rgb TITLE_GOLD{255, 220, 89};
constexpr Rgb MESSAGE_INK{227, 233, 255};
constexpr Rgb DETAIL_INK{146, 155, 187};
constexpr Rgb BUTTON_FACE{217, 217, 217};  // Tk's own button colour on X11
constexpr int WIDTH = 580, HEIGHT = 305;

// Where things are drawn, in the window's pixels. A message of two lines
// pushes the lines below it down, so the bands are generous; each ink colour
// is used by one line only.
struct Band {
  int top, bottom;
};
constexpr Band MESSAGE_BAND{100, 170};
constexpr Band DETAIL_BAND{160, 230};
constexpr Band BUTTON_BAND{190, HEIGHT};

// build/<preset>/screenshots/<name>.png, kept for people to look at.
fs::path screenshot_path(const std::string& name) {
  return fs::path(PALLION_BINARY_DIR) / "screenshots" / (name + ".png");
}

// The buttons of the row, left to right: the runs of the button colour along
// the row of the button band that holds most of it (a row above the labels).
std::vector<Span> buttons(const Screenshot& shot, int* row = nullptr) {
  int best = -1, best_count = 0;
  for (int y = BUTTON_BAND.top; y < BUTTON_BAND.bottom; ++y) {
    int n = shot.count(BUTTON_FACE, 0, y, WIDTH, y + 1);
    if (n > best_count) best = y, best_count = n;
  }
  if (row) *row = best;
  return best < 0 ? std::vector<Span>{} : shot.runs(BUTTON_FACE, best, 40);
}

// The leftmost pixel of a colour within a band: centred text that grows
// starts further left.
int leftmost(const Screenshot& shot, Rgb ink, Band band) {
  for (int x = 0; x < WIDTH; ++x)
    if (shot.count(ink, x, band.top, x + 1, band.bottom) > 0) return x;
  return WIDTH;
}

class ClassicWindow : public testing::Test {
 protected:
  void SetUp() override {
    scene.make_sample_game();
    scene.publish_release("1-0", 1);
  }
  void TearDown() override {
    if (window && !window->poll()) window->stop(true);
  }

  void open_window(const fs::path& install) {
    window = platform::ChildProcess::start({
        .program = scene.package() / "Pallion.exe",
        .args = {"--classic-ui", "--install-dir", install.string()},
        .output_file = scene.root() / "launcher.log",
    });
    ASSERT_TRUE(wait_until([] { return window_shown(); }, 20s)) << "the window never appeared";
  }

  // The icon the window gives the window manager, as xprop describes it.
  static std::string window_icon() {
    ProcessResult found = run_process({"xdotool", "search", "--name", "^Orvandel Korvane$"});
    std::string id = found.out.substr(0, found.out.find('\n'));
    return run_process({"xprop", "-id", id, "-notype", "-len", "8", "_NET_WM_ICON"}).out;
  }

  static bool window_shown() {
    return run_process({"xdotool", "search", "--onlyvisible", "--name", "^Orvandel Korvane$"})
               .exit_code == 0;
  }

  template <typename Test>
  static bool wait_until(Test test, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (test()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return test();
  }

  // Waits for the window's process to end; its exit code, or -1 after 60 s.
  int exit_code() {
    std::optional<int> code;
    wait_until([&] { return (code = window->poll()).has_value(); }, 60s);
    return code.value_or(-1);
  }

  static void click(int x, int y) {
    run_process({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  }

  // Clicks the row's button number `index`, counted from the left.
  static void click_button(const Screenshot& shot, std::size_t index) {
    int y = 0;
    std::vector<Span> row = buttons(shot, &y);
    ASSERT_LT(index, row.size());
    click((row[index].left + row[index].right) / 2, y + 5);
  }

  // The screen once the window shows a failure with all three buttons;
  // nothing when none came within 20 s.
  std::optional<Screenshot> wait_for_failure(const std::string& name) {
    std::optional<Screenshot> shot;
    bool shown = wait_until(
        [&] {
          shot = Screenshot::take(screenshot_path(name));
          return buttons(*shot).size() == 3;
        },
        20s);
    return shown ? shot : std::nullopt;
  }

  // The archive that a first install downloads whole.
  std::string archive_target() const {
    for (const auto& e : fs::directory_iterator(scene.origin_dir() / "archives"))
      return "/updates/archives/" + e.path().filename().string();
    return {};
  }

  // The workbench origin on the port the launcher knows, serving the same
  // release as nginx would, for runs that must be slowed down.
  std::unique_ptr<Origin> slow_origin() {
    fs::create_directories(scene.root() / "served");
    fs::copy(scene.origin_dir(), scene.root() / "served" / "updates", fs::copy_options::recursive);
    return std::make_unique<Origin>(
        Origin::Options{.root = scene.root() / "served", .port = PALLION_TEST_ORIGIN_PORT});
  }

  Json last_result() { return parse_json_text(read_file_text(scene.work() / "last-result.json")); }

  const XvfbDisplay& display = XvfbDisplay::shared(PALLION_TEST_DISPLAY);
  LauncherScene scene;
  std::optional<platform::ChildProcess> window;
};

TEST_F(ClassicWindow, ShowsItsFirstStateThenTheProgressThenStartsTheGame) {
  auto origin = slow_origin();
  origin->fault("/updates/launcher/latest.json", {.stall_seconds = 3});
  origin->fault(archive_target(), {.drip_seconds = 0.004});
  open_window(scene.install());

  Screenshot first = Screenshot::take(screenshot_path("classic-first-state"));
  EXPECT_EQ(first.at(3, 3), BACKGROUND);
  EXPECT_EQ(first.at(WIDTH - 3, HEIGHT - 3), BACKGROUND);
  EXPECT_NE(first.at(WIDTH + 3, 3), BACKGROUND);  // the window ends there
  EXPECT_GT(first.count(TITLE_GOLD, 0, 0, WIDTH, 70), 100);
  EXPECT_GT(first.count(MESSAGE_INK, 0, MESSAGE_BAND.top, WIDTH, MESSAGE_BAND.bottom), 20);
  EXPECT_GT(first.count(DETAIL_INK, 0, DETAIL_BAND.top, WIDTH, DETAIL_BAND.bottom), 20);
  EXPECT_EQ(buttons(first).size(), 1u) << "only Cancelar before a failure";
  EXPECT_NE(window_icon().find("Icon (256 x 256)"), std::string::npos)
      << "the packaged icon's large image is not the window's icon";
  int path_only = leftmost(first, DETAIL_INK, DETAIL_BAND);

  // Once the archive arrives, the detail line gains its percentage.
  std::optional<Screenshot> progress;
  ASSERT_TRUE(wait_until(
      [&] {
        progress = Screenshot::take(screenshot_path("classic-progress"));
        return leftmost(*progress, DETAIL_INK, DETAIL_BAND) < path_only - 20;
      },
      20s))
      << "no determinate progress was shown";
  EXPECT_EQ(buttons(*progress).size(), 1u);

  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(last_result()["version"], "1-0");
  EXPECT_EQ(read_file_text(scene.install() / "PLXClient.exe"),
            read_file_text(scene.game() / "PLXClient.exe"));
  EXPECT_NE(read_file_text(scene.root() / "launcher.log").find("sample client"), std::string::npos)
      << "the game did not run";
}

// The archive's answer is held back for a while: a run waiting on it notices
// the cancel only when the answer comes, and the window must stay until then.
TEST_F(ClassicWindow, CancelKeepsTheWindowUntilTheRunHasStopped) {
  auto origin = slow_origin();
  origin->fault(archive_target(), {.stall_seconds = 6, .drip_seconds = 0.02});
  open_window(scene.install());
  std::string archive = archive_target();
  ASSERT_TRUE(wait_until(
      [&] {
        for (const auto& r : origin->requests())
          if (r.target == archive) return true;
        return false;
      },
      20s))
      << "the archive was never asked for";
  std::this_thread::sleep_for(500ms);  // its last progress reaches the window
  Screenshot before = Screenshot::take(screenshot_path("classic-before-cancel"));
  ASSERT_EQ(buttons(before).size(), 1u);
  click_button(before, 0);
  std::this_thread::sleep_for(500ms);
  Screenshot cancelling = Screenshot::take(screenshot_path("classic-cancelling"));
  EXPECT_EQ(cancelling.at(3, 3), BACKGROUND) << "the window closed before the run stopped";
  auto message = [](const Screenshot& shot) {
    return shot.region(0, MESSAGE_BAND.top, WIDTH, MESSAGE_BAND.bottom);
  };
  EXPECT_TRUE(message(cancelling) != message(before)) << "the message did not change";
  // Still waiting: the cancelling message stays and the window with it.
  std::this_thread::sleep_for(1000ms);
  Screenshot still = Screenshot::take(screenshot_path("classic-still-cancelling"));
  EXPECT_TRUE(message(still) == message(cancelling)) << "the message changed again";

  EXPECT_EQ(exit_code(), 0);
  EXPECT_FALSE(fs::exists(scene.work() / "last-result.json"));
  EXPECT_FALSE(fs::exists(scene.work() / "last-error.json")) << "a cancel is not a failure";
  EXPECT_FALSE(fs::exists(scene.install() / "PLXClient.exe"));
}

// An installation with one file damaged behind the state file's back (same
// length, same time): only a run that verifies every digest notices it.
class ClassicWindowAfterFailure : public ClassicWindow {
 protected:
  void SetUp() override {
    ClassicWindow::SetUp();
    scene.serve();
    ProcessResult run = scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
    ASSERT_EQ(run.exit_code, 0);
    fs::path terrain = terrain_file();
    auto when = fs::last_write_time(terrain);
    write_file(terrain, std::string(70000, 'X'));
    fs::last_write_time(terrain, when);
    scene.stop_serving();
  }
  fs::path terrain_file() const { return scene.install() / "_internal" / "data" / "terrain.bin"; }
};

TEST_F(ClassicWindowAfterFailure, OffersBothButtonsAndStartsTheRunEachAsks) {
  struct Case {
    const char* name;
    int button;  // 0: Tentar novamente, 1: Verificar arquivos
    bool repaired;
  };
  for (Case c : {Case{"retry", 0, false}, Case{"verify", 1, true}}) {
    SCOPED_TRACE(c.name);
    open_window(scene.install());
    std::optional<Screenshot> failed = wait_for_failure(std::string("classic-failure-") + c.name);
    ASSERT_TRUE(failed) << "no failure with its buttons was shown";
    EXPECT_EQ(failed->at(3, 3), BACKGROUND);
    EXPECT_GT(failed->count(MESSAGE_INK, 0, MESSAGE_BAND.top, WIDTH, MESSAGE_BAND.bottom), 20);
    EXPECT_TRUE(fs::exists(scene.work() / "last-error.json"));

    scene.serve();
    click_button(*failed, c.button);
    EXPECT_EQ(exit_code(), 0);
    EXPECT_EQ(read_file_text(terrain_file()) == std::string(70000, 't'), c.repaired);
    EXPECT_EQ(last_result()["changed"], c.repaired ? 1 : 0);
    scene.stop_serving();
  }
}

TEST_F(ClassicWindowAfterFailure, CancelAfterAFailureEndsTheProgramAtOnce) {
  open_window(scene.install());
  std::optional<Screenshot> failed = wait_for_failure("classic-failure-then-cancel");
  ASSERT_TRUE(failed);
  click_button(*failed, 2);
  EXPECT_EQ(exit_code(), 0);
}

// Tcl reads "[...]" as a command and "$" as a variable: a folder named with
// them must be shown and used as it is written, and nothing in it runs.
TEST_F(ClassicWindow, AnInstallPathWithTclSpecialsIsOnlyText) {
  fs::path marker = scene.root() / "marker";
  fs::path odd = scene.root() / ("odd [exec touch " + marker.string() + "] $env(HOME) {brace");
  open_window(odd);
  std::optional<Screenshot> failed = wait_for_failure("classic-odd-path");
  ASSERT_TRUE(failed);
  EXPECT_GT(failed->count(DETAIL_INK, 0, DETAIL_BAND.top, WIDTH, DETAIL_BAND.bottom), 20);
  click_button(*failed, 2);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_TRUE(fs::is_directory(odd / ".kvx-update"));
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace pallion::testbench
