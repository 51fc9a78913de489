#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

// Where the game lives. A launcher dropped into a folder of its own installs
// beside itself; dropped among unrelated files (a downloads folder, the
// desktop) it installs into an "OrvandelKorvane" folder there instead, so
// the game never mixes its files with the player's.
namespace pallion::launcher {

// The install folder cannot be chosen or made: the text says which folder
// and why, for the one line a failed start prints.
class InstallFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lower-case entry names that belong to the game or to the launcher.
const std::set<std::string>& own_folder_names();

// The install folder for a launcher whose own folder is program_folder.
// Throws InstallFolderError when that folder cannot be looked into.
std::filesystem::path install_directory(const std::filesystem::path& program_folder);

// The launcher's own folder: the executable's in a packaged run, the entry
// source file's in a development run. Throws InstallFolderError for a
// launcher that is neither (its runtime folder is gone).
std::filesystem::path program_folder();
// The same for a given executable and entry source file.
std::filesystem::path program_folder_of(const std::filesystem::path& executable,
                                        const std::filesystem::path& entry_source);

// Whether this process runs as an installed launcher: its executable has the
// runtime folder "_launcher" beside it.
bool packaged_run();

// The given folder (or the chosen one when none is given) made absolute
// against the current directory without resolving links, and created.
// Throws InstallFolderError for an empty folder name or one that cannot be
// made.
std::filesystem::path prepare_install_folder(const std::optional<std::filesystem::path>& given);

}  // namespace pallion::launcher
