/*
 * Runs a real Launcher inside the test process and moves it forward by hand. start() fills in the
 * options a test leaves empty, and pump_until() then polls on the test's thread while the update
 * run and the game wait on other threads. Gate and ScriptedGame decide when those threads go on,
 * and each guards its state with its own mutex. At the end the Launcher goes first, then its
 * outstanding server requests are awaited, and only then is the window destroyed.
 */
#include "launcher_fixture.hpp"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "engine/update_error.hpp"
#include "launcher/gui/server_requests.hpp"
#include "support/environment.hpp"

namespace pallion::launcher::gui::testing {

namespace fs = std::filesystem;

void Gate::open() {
  std::lock_guard guard(mutex_);
  // Stays true, so a wait that begins after the opening returns at once.
  open_ = true;
  opened_.notify_all();
}

void Gate::wait(const Updater& run) {
  std::unique_lock guard(mutex_);
  while (!open_) {
    // A cancel request does not notify opened_, so the wait ends every 5 ms to let check_cancel
    // look; when that throws, the guard releases the mutex.
    opened_.wait_for(guard, std::chrono::milliseconds(5));
    run.check_cancel();
  }
}

ProcessStarter ScriptedGame::starter() {
  return [this](const platform::ProcessSpec& spec) -> WaitForExit {
    {
      std::lock_guard guard(mutex_);
      started_.push_back(spec);
    }
    // The copy shares the result, so waiting for the exit needs no lock. Each start from one
    // ScriptedGame ends with the same code, and end() may be called only once.
    std::shared_future<int> code = exit_code_;
    return [code] { return code.get(); };
  };
}

std::vector<platform::ProcessSpec> ScriptedGame::started() const {
  std::lock_guard guard(mutex_);
  return started_;
}

Json sample_result(const char* version, std::int64_t downloaded) {
  Json result = Json::object();
  result["version"] = version;
  result["changed"] = downloaded ? 2 : 0;
  result["downloaded"] = downloaded;
  return result;
}

void LauncherTest::SetUpTestSuite() {
  // SDL picks its video driver during SDL_Init, so this has to come first.
  testbench::set_environment("SDL_VIDEODRIVER", "dummy");
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  ASSERT_EQ(TTF_Init(), 0);
  IMG_Init(IMG_INIT_PNG);
}

void LauncherTest::SetUp() {
  folder_ = temp_.path() / "install";
  appdata_ = temp_.path() / "appdata";
  fs::create_directories(folder_);
  testbench::set_environment("LOCALAPPDATA", appdata_.string());
  window_ = SDL_CreateWindow("test", 0, 0, 1280, 720, SDL_WINDOW_BORDERLESS);
  ASSERT_NE(window_, nullptr) << SDL_GetError();
}

void LauncherTest::TearDown() {
  // A run may still be held in Gate::wait; the flag gets it out through check_cancel.
  if (launcher_) launcher_->cancel->set();
  launcher_.reset();
  // The program's end would otherwise take the TLS library from under a
  // status or news request still on its way.
  EXPECT_TRUE(wait_for_server_requests(std::chrono::minutes(1)));
  SDL_DestroyWindow(window_);
  // SDL's queue outlives the test, so leftover events would reach the next one.
  SDL_Event ignored;
  while (SDL_PollEvent(&ignored)) {
  }
}

Launcher& LauncherTest::start(LauncherOptions options) {
  if (!options.updater)
    options.updater = [](const fs::path& folder, ProgressCallback progress, CancelFlagPtr cancel) {
      return std::make_shared<Updater>(folder, UpdaterOptions{.origin = "http://127.0.0.1:9/",
                                                              .progress = std::move(progress),
                                                              .cancel = std::move(cancel),
                                                              .allow_http = true});
    };
  if (!options.clock) options.clock = [this] { return now_; };
  if (!options.window) options.window = window_;
  if (!options.art) options.art = temp_.path() / "art";
  if (!options.update)
    options.update = [this](Updater& u, bool r, const std::optional<Json>& h) {
      // Reads update_ when a run starts, so a script changed after start() applies to later runs.
      return update_(u, r, h);
    };
  // The new Launcher is built before the assignment destroys the old one; a test that starts
  // several calls launcher_.reset() in between.
  launcher_ = std::make_unique<Launcher>(folder_, std::move(options));
  return *launcher_;
}

void LauncherTest::pump_until(const std::function<bool()>& pred) {
  // Only a bound against a hang: wine on a busy machine can take seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!pred()) {
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "state " << launcher_->state;
    launcher_->poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void LauncherTest::finish_run() {
  // Both conditions are needed: the worker can be finished while its last event still waits to be
  // polled.
  pump_until([this] { return !launcher_->worker_alive() && launcher_->events->empty(); });
}

void LauncherTest::make_game() const {
  std::ofstream(folder_ / "PLXClient.exe") << "game";
}

void LauncherTest::play_anyway(Launcher& l, ScriptedGame& game) {
  l.action("anyway");
  EXPECT_EQ(l.state, "running");
  // Needs a fresh ScriptedGame: with an earlier start recorded, the count would pass 1 and the
  // wait would run to its limit.
  pump_until([&] { return game.started().size() == 1; });
  game.end(0);
  pump_until([&] { return l.state != "running"; });
  finish_run();
}

void LauncherTest::press(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  launcher_->handle(event);
}

void LauncherTest::click(int x, int y) {
  // Goes straight to handle() and not through SDL's queue, so its effect is there on return.
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = y;
  launcher_->handle(event);
}

}  // namespace pallion::launcher::gui::testing
