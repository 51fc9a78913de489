#include "launcher/launcher_check.hpp"

#include "engine/launcher_update.hpp"
#include "engine/release_manifest.hpp"

namespace pallion::launcher {

LauncherCheck launcher_check(Updater& updater,
                             const std::optional<std::filesystem::path>& launcher_root) {
  if (!launcher_root) return {};
  Json head = updater.signed_document(updater.feed, FEED_HEAD_LIMIT);
  return {.stage = launcher_update(updater, head, *launcher_root), .head = std::move(head)};
}

}  // namespace pallion::launcher
