#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/layout.hpp"

// The files of a game folder as a release names them.
namespace pallion::publish {

struct GameFile {
  std::string name;              // manifest form: "/" between segments
  std::filesystem::path source;  // where it lies in the game folder
  std::uint64_t size = 0;
};

// Every regular file below `game`, sorted by name. A name that breaks the
// launcher's name rules, a link or anything that is not a plain file or
// folder is refused with the name and the rule: the launcher would refuse
// the whole release for it. So are files that only a case-sensitive file
// system holds apart, a file larger than a launcher takes, more files than
// a release holds, and a folder without the layout's required file.
std::vector<GameFile> list_game_files(const std::filesystem::path& game,
                                      const Layout& layout = DESKTOP);

// What the launcher asks of a release's files as a whole, beyond each name:
// at most so many, none larger than it takes, the layout's required file
// among them, and no two that one case-insensitive folder (NTFS) would hold
// as one entry. Each name must have passed the name rules (valid UTF-8).
// Throws PublishError naming the files at fault.
void check_release_files(const std::vector<GameFile>& files, const Layout& layout = DESKTOP);

}  // namespace pallion::publish
