// Playing: the game starts under the install lock, the window hides while it
// runs and comes back with a new run when it ends.
#include <atomic>

#include "engine/install_lock.hpp"
#include "engine/update_error.hpp"
#include "launcher_fixture.hpp"

namespace pallion::launcher::gui::testing {
namespace {

namespace fs = std::filesystem;

bool hidden(SDL_Window* window) {
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) != 0;
}

// Tries to take the lock itself. If that works, the probe gives it up again on leaving the block,
// so asking does not change the answer. A thrown UpdateError is read as "held by someone else".
bool lock_is_held(const fs::path& folder) {
  try {
    InstallLock probe(folder / ".kvx-update" / "running.lock");
    return false;
  } catch (const UpdateError&) {
    return true;
  }
}

TEST_F(LauncherTest, Play_RunsTheGameUnderTheLockAndComesBack) {
  make_game();
  ScriptedGame game;
  Launcher& l = start({.game_args = {"--server", "eu"}, .popen = game.starter()});
  finish_run();
  l.action("play");
  // The state changes within the action, while hiding the window and starting the process come
  // later and have to be pumped for.
  EXPECT_EQ(l.state, "running");
  pump_until([&] { return hidden(window_); });
  // This has to stop the test on failure, since the next line reads the first element.
  ASSERT_EQ(game.started().size(), 1u);
  platform::ProcessSpec spec = game.started()[0];
  EXPECT_EQ(spec.program, folder_ / "PLXClient.exe");
  EXPECT_EQ(spec.args, (std::vector<std::string>{"--server", "eu"}));
  EXPECT_EQ(spec.working_folder, folder_);
  EXPECT_TRUE(lock_is_held(folder_)) << "no update may touch a running game";

  l.action("close");
  press(SDLK_ESCAPE);
  EXPECT_TRUE(l.running) << "closing does nothing while the game runs";
  // A run started now would need the lock that the game holds, so the request is dropped and the
  // state stays "running".
  l.start_update();
  EXPECT_EQ(l.state, "running");

  game.end(0);
  // Not "checking": the check after the game may end within the same poll.
  pump_until([&] { return l.state != "running"; });
  EXPECT_FALSE(hidden(window_));
  // The end of the game starts a new run, and that run takes the lock too. It must finish before
  // the lock can be seen as free.
  finish_run();
  EXPECT_EQ(l.state, "ready");
  EXPECT_EQ(l.message, "");
  EXPECT_FALSE(lock_is_held(folder_));
}

TEST_F(LauncherTest, GameEndings_SetTheMessageShownAfterTheNextRun) {
  struct Case {
    const char* name;
    std::optional<int> code;
    bool cannot_start;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"clean exit", 0, false, ""},
      {"crash", 1, false, "The game closed with an error. Reports are in the game folder."},
      {"cannot start", std::nullopt, true, "exec format error"},
  };
  // The update function runs on the worker while the test thread reads the count, so it has to be
  // atomic.
  std::atomic<int> runs = 0;
  update_ = [&runs](Updater&, bool, const std::optional<Json>&) {
    ++runs;
    return sample_result();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_game();
    ScriptedGame game;
    ProcessStarter starter = game.starter();
    // A starter that throws stands for a process that could not be created. No exit code follows,
    // so this case has no code and game.end() is skipped.
    if (c.cannot_start)
      starter = [](const platform::ProcessSpec&) -> WaitForExit {
        throw std::system_error(ENOEXEC, std::generic_category(), "exec format error");
      };
    // Each case counts from zero: the run at start makes 1 and the run after the game makes 2,
    // which is the value waited for below.
    runs = 0;
    Launcher& l = start({.popen = starter});
    l.language = "en";
    finish_run();
    l.play();
    if (c.code) game.end(*c.code);
    // The check that follows the game may start and end within one poll, so
    // its end is told by the count of runs rather than by its state.
    pump_until([&] { return runs == 2; });
    finish_run();
    EXPECT_EQ(l.state, "ready");
    // system_error adds the text of its error code to the given words, so the message is searched
    // for the expected part and not compared whole.
    if (c.cannot_start) {
      EXPECT_NE(l.message.find(c.expected), std::string::npos) << l.message;
    } else {
      EXPECT_EQ(l.message, c.expected);
    }
    // The launcher goes before the game and starter it was given, which are local to this pass of
    // the loop.
    launcher_.reset();
  }
}

TEST_F(LauncherTest, Play_IsRefusedWithoutGameOrOutsideReadyAndError) {
  ScriptedGame game;
  Launcher& l = start({.popen = game.starter()});
  finish_run();
  l.action("play");
  EXPECT_EQ(l.state, "ready") << "no game executable";
  make_game();
  // The state is set by hand with no worker running, so the refusal depends on the state alone and
  // not on a busy worker.
  l.state = "checking";
  l.play();
  EXPECT_EQ(l.state, "checking");
  l.state = "error";
  play_anyway(l, game);
}

TEST_F(LauncherTest, Return_PlaysWhenReadyAndRetriesAfterAFailure) {
  make_game();
  ScriptedGame game;
  std::atomic<int> runs = 0;
  update_ = [&](Updater&, bool, const std::optional<Json>&) -> Json {
    // Only the first run fails. The run that Return starts succeeds and leads to "ready", where
    // the same key plays.
    if (++runs == 1) throw UpdateError("Falha de rede.");
    return sample_result();
  };
  Launcher& l = start({.popen = game.starter()});
  finish_run();
  ASSERT_EQ(l.state, "error");
  press(SDLK_RETURN);
  EXPECT_EQ(l.state, "checking") << "Return never plays anyway";
  // The second press comes while the retry is running and must not start another, so the total
  // below is 2 and not 3.
  press(SDLK_RETURN);
  EXPECT_EQ(l.state, "checking");
  finish_run();
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(game.started().empty());
  press(SDLK_RETURN);
  EXPECT_EQ(l.state, "running");
  // "running" is set before the starter has been called, so the test waits for the recorded start
  // before it ends the game.
  pump_until([&] { return game.started().size() == 1; });
  game.end(0);
  pump_until([&] { return l.state != "running"; });
  finish_run();
}

}  // namespace
}  // namespace pallion::launcher::gui::testing
