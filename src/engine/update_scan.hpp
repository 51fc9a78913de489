#pragma once

#include <string>
#include <vector>

#include "engine/installed_state.hpp"
#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"

// The update run's comparison of the installation with a release. Runs on
// the worker thread.
namespace pallion {

// The rows whose installed file is missing or differs, in manifest order,
// as references to the release's own.
// A file of the right length is trusted without hashing when the state file
// vouches for it (same digest, same modification time to the nanosecond)
// and `repair` is off; otherwise it is hashed. Records in the release's
// `unchanged_times` the time it saw of every file it found unchanged.
RowRefs changed_rows(Updater& updater, Release& release, const InstalledState& state, bool repair);

// The installed names that no row of the release names, in the state's order.
std::vector<std::string> removed_names(const std::vector<ReleaseRow>& rows,
                                       const InstalledState& state);

// A release that renames a file only in letter case, on a file system that
// ignores case: the scan finds the file under its new name unchanged, and
// its old name among the removed ones, whose removal would take away the
// very file that the release needs. Such a row joins the changed rows (in
// manifest order), so that the apply moves the file out under its old name
// and puts the new one in under the new name. Where the two names are two
// files, nothing is added. A row added here has its scan time forgotten:
// the apply moves its file.
void add_case_renamed_rows(const Updater& updater, Release& release,
                           const std::vector<std::string>& removed, RowRefs& changed);

}  // namespace pallion
