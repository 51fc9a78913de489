#pragma once

#include <filesystem>

#include "engine/transaction_journal.hpp"

// The swap of a staged launcher into the launcher's folder. The staged
// runtime folder and executable are first copied in beside the old ones and
// forced to storage, and the swap commits; the runtime folder then takes its
// place, and last the new executable is renamed over the old one, which is
// never missing. A crash or power loss at any moment leaves a folder that
// `repair_launcher_folder` (launcher_folder.hpp) makes whole again, old or
// new, never one part of each; the launcher repairs its own folder when it
// starts. Should anything fail, the old launcher is put back.
//
// Runs in the staged launcher's own process, after the old launcher has
// ended, under the launcher folder's lock (launcher_folder_lock.hpp), which
// a launcher started meanwhile waits for before its repair.
namespace pallion {

// Throws the failure that stopped the swap, after the rollback. Once the new
// executable is in place nothing fails the swap: an old runtime folder that
// cannot be removed then is removed by the next swap. `after_step` is called
// after each step that changes the disk, the rollback's included.
void install_launcher(const std::filesystem::path& stage, const std::filesystem::path& target,
                      const StepHook& after_step = {});

// Copies a folder's tree: every file with its content, modification time
// and permissions. `to` must not exist yet.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies one file over `to` with its modification time and permissions.
void copy_file_with_times(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pallion
