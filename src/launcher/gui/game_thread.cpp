/*
 * Runs the game client as a child process while holding the install lock, and reports its start
 * and end as events.
 */
#include "launcher/gui/game_thread.hpp"

#include <exception>
#include <optional>

#include "engine/engine_constants.hpp"
#include "engine/install_lock.hpp"

namespace pallion::launcher::gui {

void run_game(const GameSetup& setup) {
  std::optional<int> code;
  try {
    // Lives inside the try block, so it is released before ExitedEvent is pushed, on success and
    // on failure alike.
    InstallLock lock(setup.folder / ".kvx-update" / "running.lock");
    WaitForExit wait = setup.popen({
        .program = setup.folder / GAME,
        .args = setup.game_args,
        .working_folder = setup.folder,
        .no_window = true,
    });
    setup.events->push(LaunchedEvent{});
    code = wait();
  } catch (const std::exception& e) {
    setup.events->push(ExitedEvent{.code = std::nullopt, .message = e.what()});
    return;
  } catch (...) {
    setup.events->push(ExitedEvent{.code = std::nullopt, .message = ""});
    return;
  }
  setup.events->push(ExitedEvent{.code = code, .message = ""});
}

WaitForExit start_process(const platform::ProcessSpec& spec) {
  platform::make_startable(spec.program);
  auto child = std::make_shared<platform::ChildProcess>(platform::ChildProcess::start(spec));
  // The closure shares ownership of the child, which keeps it alive until the last copy of the
  // wait function is gone.
  return [child] { return child->wait(); };
}

}  // namespace pallion::launcher::gui
