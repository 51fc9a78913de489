#pragma once

#include <string>
#include <vector>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"

// The update run's comparison of the installation with a release. Runs on
// the worker thread.
namespace pallion {

// The rows whose installed file is missing or differs, in manifest order.
// A file of the right length is trusted without hashing when the state file
// vouches for it (same digest, same modification time to the nanosecond)
// and `repair` is off; otherwise it is hashed.
std::vector<ReleaseRow> changed_rows(Updater& updater, const std::vector<ReleaseRow>& rows,
                                     const Json& state, bool repair);

// The installed names that no row of the release names, in the state's order.
std::vector<std::string> removed_names(const std::vector<ReleaseRow>& rows, const Json& state);

}  // namespace pallion
