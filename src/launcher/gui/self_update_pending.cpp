/*
 * Answers the three self-update calls without replacing anything: no launcher folder, a feed head
 * with an empty stage, and an exception for a hand-over.
 */
#include "launcher/gui/self_update_pending.hpp"

#include <stdexcept>

#include "launcher/worker.hpp"

namespace pallion::launcher::gui {

std::optional<std::filesystem::path> running_launcher_pending() {
  return std::nullopt;
}

LauncherCheck launcher_check_pending(Updater& updater, const std::filesystem::path&) {
  // Nothing is caught here, so an exception from signed_document reaches the caller.
  return {.head = updater.signed_document(updater.feed, FEED_LIMIT), .stage = std::nullopt};
}

void hand_over_pending(const std::filesystem::path&, const std::vector<std::string>&) {
  throw std::logic_error("the launcher hand-over is not connected to the window");
}

}  // namespace pallion::launcher::gui
