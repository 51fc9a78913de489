#pragma once

#include <filesystem>

// The swap of a staged launcher into the launcher's folder. The old
// executable and runtime folder are renamed aside (to "Pallion.exe.old" and
// "_launcher.old"), the staged ones copied in, and the old ones deleted.
// Should anything fail before the copies are complete, everything copied is
// removed and the old launcher renamed back, so the folder holds a whole
// launcher, old or new, whatever happens.
//
// Runs in the staged launcher's own process, after the old launcher has
// ended; nothing else touches the folder meanwhile.
namespace pallion {

// Throws the failure that stopped the swap, after the rollback. A failure
// to delete the old executable once the new launcher is in place is thrown
// as well, with the new launcher left in place.
void install_launcher(const std::filesystem::path& stage, const std::filesystem::path& target);

// Copies a folder's tree: every file with its content, modification time
// and permissions. `to` must not exist yet.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies one file over `to` with its modification time and permissions.
void copy_file_with_times(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pallion
