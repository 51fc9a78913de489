#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/updater.hpp"
#include "support/json_text.hpp"

// The window's three contact points with the launcher self-update: where the
// running launcher lives, the check of one run, and the hand-over to a staged
// launcher. The self-update itself lives elsewhere; until it is connected,
// these stand-ins make every run behave as a development run, which never
// updates or replaces the launcher.
namespace pallion::launcher::gui {

// The outcome of one launcher check: the verified feed head (handed on to the
// game update so the head is fetched once per run) and the stage folder when
// a newer launcher was staged.
struct LauncherCheck {
  std::optional<Json> head;
  std::optional<std::filesystem::path> stage;
};

// Nothing: no installed launcher folder is known yet.
std::optional<std::filesystem::path> running_launcher_pending();

// Fetches and verifies the feed head; stages nothing.
LauncherCheck launcher_check_pending(Updater& updater, const std::filesystem::path& launcher_root);

// Never reached while the stand-in check stages nothing; fails loudly
// (std::logic_error) rather than drop a staged launcher silently.
void hand_over_pending(const std::filesystem::path& stage, const std::vector<std::string>& argv);

}  // namespace pallion::launcher::gui
