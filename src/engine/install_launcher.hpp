#pragma once

#include <filesystem>

// The swap of a staged launcher into the launcher's folder. The staged
// runtime folder and executable are first copied in beside the old ones
// (as "_launcher.new" and "Pallion.exe.new") and forced to storage; each then
// takes its part's place, the old one going to its ".old" name, and the old
// ones are deleted. Where the platform exchanges two names in one step,
// neither part is ever missing, so a crash at any moment leaves a whole
// runtime folder and a whole executable, old or new; the next run's launcher
// check finishes the update. Should anything fail, the copies are removed
// and the old parts put back.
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
