#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "launcher/gui/launcher.hpp"
#include "support/temp_folder.hpp"

// A Launcher on SDL's dummy video driver with substitutes for everything
// outside it: the game update is played by each test, time is a number the
// test sets, and the game is a process whose end the test decides. The
// install folder, the work folder, the settings and the lock are real.
namespace pallion::launcher::gui::testing {

// Holds a scripted run until the test opens it; a cancel request ends the
// wait the way the engine ends a step, with Cancelled.
class Gate {
 public:
  void open();
  void wait(const Updater& run);

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// The game as the test plays it: started from a spec it records, ending
// with the code the test gives.
class ScriptedGame {
 public:
  ProcessStarter starter();
  void end(int code) { exit_.set_value(code); }
  std::vector<platform::ProcessSpec> started() const;

 private:
  mutable std::mutex mutex_;
  std::vector<platform::ProcessSpec> started_;
  std::promise<int> exit_;
  std::shared_future<int> exit_code_ = exit_.get_future().share();
};

Json sample_result(const char* version = "1.4.0", std::int64_t downloaded = 0);

class LauncherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Builds the Launcher with the fixture's substitutes under the given ones.
  Launcher& start(LauncherOptions options = {});
  // Polls until pred holds; fails the test after a minute.
  void pump_until(const std::function<bool()>& pred);
  // Lets the current run end and its last event arrive.
  void finish_run();
  void make_game() const;
  // Starts the game past a failed update, ends it, and lets the run that
  // follows the game finish.
  void play_anyway(Launcher& l, ScriptedGame& game);
  void press(SDL_Keycode key);
  void click(int x, int y);

  TempFolder temp_;
  std::filesystem::path folder_;
  std::filesystem::path appdata_;
  SDL_Window* window_ = nullptr;
  double now_ = 100.0;
  std::unique_ptr<Launcher> launcher_;
  // The default script: a run that finds the game up to date.
  UpdateRunner update_ = [](Updater&, bool, const std::optional<Json>&) { return sample_result(); };
};

}  // namespace pallion::launcher::gui::testing
