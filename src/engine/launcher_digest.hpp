#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What "the launcher" is on disk, and one fingerprint over all of it. The
// publisher announces the fingerprint of the launcher it publishes; a
// launcher whose own fingerprint differs stages the published one. Both
// sides compute it with these functions, so any file more, less or changed
// gives another digest.
//
// Nothing here holds state; any thread may call these.
namespace pallion {

// The launcher files of folder `root`: root/Pallion.exe when it is a regular
// file, then every regular file below root/_launcher, ordered component by
// component (so "x/y.dll" comes before "x-y.dll"), each component compared
// by code point, lower-cased first on Windows.
std::vector<std::filesystem::path> launcher_files(const std::filesystem::path& root);

// Lower-case hex SHA-256 over one record per launcher file: its path
// relative to `root` with "/" between components, a 0x00 byte, the file's
// own hex SHA-256, a 0x0A byte. A file that cannot be read fails with the
// file system's own failure.
std::string launcher_digest(const std::filesystem::path& root);

}  // namespace pallion
