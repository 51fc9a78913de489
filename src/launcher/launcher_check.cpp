#include "launcher/launcher_check.hpp"

#include "engine/feed_head.hpp"
#include "engine/installed_state.hpp"
#include "engine/launcher_update.hpp"
#include "engine/update_error.hpp"

namespace pallion::launcher {

LauncherCheck launcher_check(Updater& updater,
                             const std::optional<std::filesystem::path>& launcher_root) {
  if (!launcher_root) return {};
  // An expired head, or one of a release older than the installed one, is
  // refused before it can announce a launcher: the launcher it names is as
  // old as its release.
  Json head = feed_head(updater);
  if (older_than_installed(head, read_state(updater, StateFiles::Skip).sequence))
    throw UpdateError(OLDER_RELEASE);
  return {.stage = launcher_update(updater, head, *launcher_root), .head = std::move(head)};
}

}  // namespace pallion::launcher
