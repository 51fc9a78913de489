/*
 * Passes the window's three self-update steps straight on to the launcher's own functions, adding
 * no checks and catching no exceptions.
 */
#include "launcher/gui/self_update.hpp"

#include "launcher/hand_over.hpp"
#include "launcher/launcher_check.hpp"

namespace pallion::launcher::gui {

std::optional<std::filesystem::path> launcher_root_of_this_run() {
  return running_launcher();
}

LauncherCheck check_launcher(Updater& updater, const std::filesystem::path& launcher_root) {
  auto check = launcher_check(updater, launcher_root);
  // The local result ends here, so both optionals are moved; an empty stage stays empty.
  return {.head = std::move(check.head), .stage = std::move(check.stage)};
}

void hand_over_to_stage(const std::filesystem::path& stage, const std::vector<std::string>& argv) {
  hand_over(stage, argv);
}

}  // namespace pallion::launcher::gui
