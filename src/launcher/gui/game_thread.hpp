#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/gui/launcher.hpp"

// The game's run under the install lock: no update can replace a file of a
// running client, because the lock is held until the client has ended.
//
// Runs on the "game" thread, which nobody waits for: it holds everything it
// uses by value or by shared pointer, so it may outlive the window.
namespace pallion::launcher::gui {

struct GameSetup {
  std::filesystem::path folder;
  std::vector<std::string> game_args;
  ProcessStarter popen;
  std::shared_ptr<LauncherQueue> events;
};

// Puts "launched" once the game has started and "exited" when it has ended
// and the lock is released; a lock that is held or a game that cannot start
// gives "exited" with the failure's text.
void run_game(const GameSetup& setup);

// The system's process start: the game's file made startable, then started.
WaitForExit start_process(const platform::ProcessSpec& spec);

}  // namespace pallion::launcher::gui
