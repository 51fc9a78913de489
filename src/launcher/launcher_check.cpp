#include "launcher/launcher_check.hpp"

#include "engine/feed_head.hpp"
#include "engine/launcher_update.hpp"

namespace pallion::launcher {

LauncherCheck launcher_check(Updater& updater,
                             const std::optional<std::filesystem::path>& launcher_root) {
  if (!launcher_root) return {};
  // An expired head is refused before it can announce a launcher.
  Json head = feed_head(updater);
  return {.stage = launcher_update(updater, head, *launcher_root), .head = std::move(head)};
}

}  // namespace pallion::launcher
