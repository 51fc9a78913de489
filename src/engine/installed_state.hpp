#pragma once

#include "support/json_text.hpp"

// The installed state "installed.json": which release is installed, and for
// every file of it the digest, size and modification time that the apply
// saw, so that the next run can trust an untouched file without hashing it.
//
// `read_state` runs on the update run's thread; `installed_state` on the
// apply's, which is the same one.
namespace pallion {

class Updater;

// The state with no release: no version, sequence 0, no files.
Json empty_state();

// The state file's content; the empty state when the file is missing, cannot
// be read, is not JSON text in UTF-8, or holds no JSON object.
Json read_state(const Updater& updater);

// The state of a release whose every file is now in place: the manifest's
// "version" and "sequence", and for each row of the manifest, in order, its
// "sha256" and "size" with the installed file's current modification time.
// A file that cannot be looked at fails with the file system's failure.
Json installed_state(const Updater& updater, const Json& manifest);

}  // namespace pallion
