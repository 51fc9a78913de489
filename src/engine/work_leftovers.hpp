#pragma once

#include <optional>
#include <string>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"

// What earlier runs of other releases left in the work folder: a stage
// folder that an interrupted run of an older version had half filled, and
// the whole archive of a first install that a newer release overtook. Each
// can be as large as the game; no later run would use either, and the
// disk-space test would count them against every release to come.
//
// Runs inside the install lock, after recovery, once the release is known.
namespace pallion {

// Removes the work folder's stage folders of versions other than `version`
// and its release archives other than `archive` (the launcher's files and
// the per-object part files, which any release may share, stay).
void remove_other_releases_leftovers(const Updater& updater, const std::string& version,
                                     const std::optional<ReleaseArchive>& archive);

}  // namespace pallion
