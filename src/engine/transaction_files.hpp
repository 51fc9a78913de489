#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/json_text.hpp"
#include "support/text_sink.hpp"

// Where the apply and the recovery keep their records in the work folder:
// the installed state, its copy from before the apply in progress, the
// journal and the backup folder of each version.
//
// Pure functions over their arguments (and, for `read_utf8_json`, the file
// system); any thread may call them.
namespace pallion {

class Updater;

std::filesystem::path state_file(const Updater& updater);           // "installed.json"
std::filesystem::path previous_state_file(const Updater& updater);  // "previous-installed.json"
std::filesystem::path journal_file(const Updater& updater);         // "transaction.json"

// "backup-" followed by the version; the version must pass `valid_version`.
std::filesystem::path backup_folder(const Updater& updater, std::string_view version);

// A version that may name a backup folder: ASCII letters, digits and "-",
// at least one.
bool valid_version(std::string_view version);

// The whole content of a file. Fails with the file system's failure.
std::string read_bytes(const std::filesystem::path& path);

// The content of a file handed to `sink` in pieces of 64 KiB, in order.
// Fails with the file system's failure.
void read_pieces(const std::filesystem::path& path, const TextSink& sink);

// atomic_write of a copy of `from`'s content to `to`, a piece at a time
// (the state's copy kept during an apply, and its return in a recovery).
void atomic_copy(const std::filesystem::path& from, const std::filesystem::path& to);

// The JSON value in the file, read as UTF-8. Fails with the file system's
// failure when it cannot be read, with nlohmann's parse failure when it is
// not JSON text in UTF-8, with JsonTextError when it nests deeper than
// JSON_DEPTH_LIMIT.
Json read_utf8_json(const std::filesystem::path& path);

}  // namespace pallion
