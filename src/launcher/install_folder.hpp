#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

// Where the game lives. A launcher dropped into a folder of its own installs
// beside itself; dropped among unrelated files (a downloads folder, the
// desktop) it installs into an "OrvandelKorvane" folder there instead, so
// the game never mixes its files with the player's.
namespace pallion::launcher {

// Lower-case entry names that belong to the game or to the launcher.
const std::set<std::string>& own_folder_names();

// The install folder for a launcher whose own folder is program_folder.
std::filesystem::path install_directory(const std::filesystem::path& program_folder);

// The launcher's own folder: the executable's in a packaged run, the entry
// source file's in a development run.
std::filesystem::path program_folder();

// Whether this process runs as an installed launcher: its executable has the
// runtime folder "_launcher" beside it.
bool packaged_run();

// The given folder (or the chosen one when none is given) made absolute
// against the current directory without resolving links, and created.
std::filesystem::path prepare_install_folder(const std::optional<std::filesystem::path>& given);

}  // namespace pallion::launcher
