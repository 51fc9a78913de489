#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

// Installations of the earlier launcher generation lived under the user's
// local application data folder. The current launcher installs beside
// itself, so an older installation is moved into the new folder by renames
// when both share a volume (nothing downloads again), or, across volumes,
// left until the new folder holds a complete game and then deleted.
//
// adopt_legacy_install runs on the main thread before any worker exists;
// remove_legacy_install runs on the "legacy-cleanup" thread and touches
// nothing but the legacy folder.
namespace pallion::launcher {

// LOCALAPPDATA (or ".local/share" in the home folder when it is not set),
// then "OrvandelKorvane/Game".
std::filesystem::path legacy_directory();

// Moves the older installation from legacy (legacy_directory() when absent)
// into folder. True when it was moved; false when there was none, folder
// already holds a game, the two lie on different volumes, or a move failed
// (the moves made so far are then undone). Failures to resolve the paths or
// create folder are thrown. `after_move` is called after each rename.
bool adopt_legacy_install(const std::filesystem::path& folder,
                          const std::optional<std::filesystem::path>& legacy = std::nullopt,
                          const std::function<void()>& after_move = {});

// Deletes the older installation once folder holds a complete one of its
// own, unless a launcher holds the older one's install lock. Ignores every
// failure: what cannot be deleted is tried again on the next start, as long
// as its work folder is there.
void remove_legacy_install(const std::filesystem::path& folder,
                           const std::optional<std::filesystem::path>& legacy = std::nullopt);

// The front door's migration step: the adoption on the calling thread (its
// outcome only matters to the update run that follows), then the removal on
// a thread named "legacy-cleanup". The returned thread joins when it goes out
// of scope, so the process does not end before the cleanup has.
std::jthread migrate_legacy_install(const std::filesystem::path& folder);

}  // namespace pallion::launcher
