#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/updater.hpp"
#include "support/json_text.hpp"

// The window's three contact points with the launcher self-update: where the
// running launcher lives, the check of one run, and the hand-over to a staged
// launcher. They are the controller's defaults; tests give substitutes.
namespace pallion::launcher::gui {

// The outcome of one launcher check: the verified feed head (handed on to the
// game update so the head is fetched once per run) and the stage folder when
// a newer launcher was staged.
struct LauncherCheck {
  std::optional<Json> head;
  std::optional<std::filesystem::path> stage;
};

// The running launcher's folder in a packaged run; nothing in a development
// run, which never updates or replaces the launcher.
std::optional<std::filesystem::path> launcher_root_of_this_run();

// Fetches and verifies the feed head and stages a newer launcher when the
// head announces one.
LauncherCheck check_launcher(Updater& updater, const std::filesystem::path& launcher_root);

// Starts the staged launcher, which swaps itself in once this process ends.
void hand_over_to_stage(const std::filesystem::path& stage, const std::vector<std::string>& argv);

}  // namespace pallion::launcher::gui
