// The whole window as the controller draws it with the painted art, in the
// states a player sees most: ready and updating at both window sizes. Each
// test checks the places the layout fixes and leaves a screenshot in the
// build folder's "screenshots" for a person to look at.
#include <thread>

#include "launcher/gui/painted_art.hpp"
#include "launcher/gui/panel_pixels.hpp"
#include "launcher/gui/postcards.hpp"
#include "launcher_fixture.hpp"
#include "support/test_files.hpp"
#include "ui/palette.hpp"
#include "ui/png_writer.hpp"

namespace pallion::launcher::gui::testing {
namespace {

namespace fs = std::filesystem;

void screenshot(const Launcher& l, const std::string& name) {
  ui::testing::write_png(SDL_GetWindowSurface(l.window),
                         fs::path(PALLION_BINARY_DIR) / "screenshots" / (name + ".png"));
}

ui::Rgba at(const Launcher& l, int x, int y) {
  return ui::pixel_at(SDL_GetWindowSurface(l.window), x, y);
}

class WindowScreenshotTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    copy_painted_art(temp_.path() / "art");
    make_game();
    testbench::write_file_bytes(folder_ / ".kvx-update" / "installed.json",
                                R"({"version":"1-1","files":{}})");
  }
  Launcher& ready_window(int w, int h) {
    SDL_SetWindowSize(window_, w, h);
    update_ = [](Updater&, bool, const std::optional<Json>&) { return sample_result("1-2"); };
    Launcher& l = start();
    finish_run();
    l.head = Json{{"version", "1-2"}};
    l.server.store("online");
    now_ = 105;  // five seconds into the first card's pan
    l.draw();
    return l;
  }
};

TEST_F(WindowScreenshotTest, Ready_1280x720) {
  Launcher& l = ready_window(1280, 720);
  screenshot(l, "window-ready-1280x720");
  ASSERT_EQ(l.state, "ready");
  EXPECT_EQ(hit_box(*l.ui, "play"), (ui::Rect{942, 604, 280, 64}));
  EXPECT_EQ(at(l, 1082, 605), (ui::Rgba{254, 225, 118, 255}));  // gold, enabled
  EXPECT_EQ(at(l, 1138, 199), ui::opaque(ui::SUCCESS));         // the status dot
  // The full track in green, the picture showing through at the top right.
  EXPECT_EQ(at(l, 480, 639), ui::opaque(ui::SUCCESS));
  EXPECT_NE(at(l, 800, 100), ui::opaque(ui::NAVY));
  EXPECT_EQ(l.postcards->current()["en"], "Vallen Coast");
}

TEST_F(WindowScreenshotTest, Ready_960x540) {
  Launcher& l = ready_window(960, 540);
  screenshot(l, "window-ready-960x540");
  EXPECT_EQ(hit_box(*l.ui, "play"), (ui::Rect{706, 453, 210, 48}));
  EXPECT_EQ(hit_box(*l.ui, "folder"), (ui::Rect{567, 444, 112, 24}));
}

TEST_F(WindowScreenshotTest, UpdatingDuringACrossfade_1280x720) {
  Gate gate;
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    u.total_bytes = 734003200;
    u.downloaded = 272629760;
    u.phase.store(std::make_shared<const RowCount>(1, 3));
    u.progress("Baixando arquivos", 1, 2);
    gate.wait(u);
    return sample_result("1-2");
  };
  Launcher& l = start();
  pump_until([&] { return l.state == "updating"; });
  l.server.store("offline");
  l.speed = 2.4 * 1048576;
  now_ = 112.8;  // the second card is halfway through fading in
  l.draw();
  screenshot(l, "window-updating-1280x720");
  EXPECT_EQ(l.postcards->index(), 1);
  EXPECT_EQ(hit_box(*l.ui, "cancel"), (ui::Rect{942, 604, 280, 64}));
  EXPECT_EQ(l.status_text().title, "Atualizando o jogo  50%");
  EXPECT_EQ(l.status_text().detail, "260.0 MB baixados · 2.4 MB/s · restam 3m 03s");
  // (1 + 0.5) / 3 of the 848-pixel track: 424 pixels lit.
  EXPECT_EQ(at(l, 58 + 423, 639), ui::opaque(ui::CYAN));
  EXPECT_EQ(at(l, 58 + 425, 639), (ui::Rgba{14, 28, 64, 255}));
  EXPECT_EQ(at(l, 1138, 199), ui::opaque(ui::DANGER));
  gate.open();
  finish_run();
}

}  // namespace
}  // namespace pallion::launcher::gui::testing
