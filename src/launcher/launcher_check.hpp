#pragma once

#include <filesystem>
#include <optional>

#include "engine/updater.hpp"
#include "support/json_text.hpp"

// The launcher check that every face's worker runs first, inside the install
// lock: the signed feed head, and the staging of a newer launcher when it
// announces one. The head goes on to the game update, so that a run fetches
// it once.
namespace pallion::launcher {

struct LauncherCheck {
  // A newly staged launcher: the worker posts ("relaunch", stage) and ends
  // the run without updating the game.
  std::optional<std::filesystem::path> stage;
  // The verified feed head, for `update`; nothing when no check ran.
  std::optional<Json> head;
};

// `launcher_root` is running_launcher(), or nothing in a development run and
// with --skip-launcher-update; then nothing is fetched and both fields are
// empty. Failures are the feed head's and the staging's, unchanged.
LauncherCheck launcher_check(Updater& updater,
                             const std::optional<std::filesystem::path>& launcher_root);

}  // namespace pallion::launcher
