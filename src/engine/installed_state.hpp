#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/release_manifest.hpp"
#include "support/text_sink.hpp"

// The installed state "installed.json": which release is installed, and for
// every file of it the digest, size and modification time that the apply
// saw, so that the next run can trust an untouched file without hashing it.
//
// The state is read into records and written from them, never held as a
// JSON tree: for 20,000 files a tree cost more time and memory than the
// rest of an unchanged run together.
//
// `read_state` runs on the update run's thread; `installed_state` on the
// apply's, which is the same one.
namespace pallion {

class Updater;

// One file that the state names. A name whose entry is not an object with a
// "sha256" text and an integer "mtime" vouches for nothing (`sha256` empty,
// no `mtime`), but is still a name that the installation had.
struct StateEntry {
  std::string path;
  std::string sha256;
  std::optional<std::int64_t> mtime;
};

struct InstalledState {
  std::string version;            // "" when the state names none
  std::int64_t sequence = 0;      // 0 when the state names none
  std::vector<StateEntry> files;  // in the state file's order, each name once
};

// Whether a reading of the state takes its files' entries, or only the
// version and sequence (all a run needs until the manifest's document is
// read and gone: at 100,000 files the entries weigh 20 MB).
enum class StateFiles { Read, Skip };

// The state file's content; the empty state when the file is missing, cannot
// be read, is not JSON text in UTF-8, or holds no JSON object. A name the
// file repeats keeps its first place and takes its last entry, as a JSON
// reader's tree would. With StateFiles::Skip, the same version and sequence
// and no files.
InstalledState read_state(const Updater& updater, StateFiles files = StateFiles::Read);

// The compact JSON text of the state of a release whose every file is now
// in place: the release's "version" and "sequence", and for each row, in
// order, its "sha256" and "size" with the installed file's modification
// time: the one the scan saw for a file it found unchanged, else the file's
// current one. A file that cannot be looked at fails with the file system's
// failure.
std::string installed_state(const Updater& updater, const Release& release);

// The same text handed to `sink` a few entries at a time (the state of a
// large release is written without ever standing whole in memory).
void installed_state(const Updater& updater, const Release& release, const TextSink& sink);

}  // namespace pallion
