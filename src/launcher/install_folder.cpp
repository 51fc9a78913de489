#include "launcher/install_folder.hpp"

#include <algorithm>
#include <cctype>

#include "engine/engine_constants.hpp"
#include "platform/program_location.hpp"

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold, as in UTF-8 names.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The name is folded first, so "Desktop.ini" matches the listed "desktop.ini". A downloaded
// archive such as "OrvandelKorvane-2.zip" counts as the game's own as well, by its start and its
// ending.
bool foreign(const std::string& name) {
  std::string folded = lower(name);
  if (own_folder_names().count(folded)) return false;
  bool archive = folded.rfind("orvandelkorvane", 0) == 0 && folded.size() >= 4 &&
                 folded.compare(folded.size() - 4, 4, ".zip") == 0;
  return !archive;
}

}  // namespace

const std::set<std::string>& own_folder_names() {
  static const std::set<std::string> names = {
      lower(std::string(LAUNCHER)),
      "_launcher",
      "_launcher.old",
      "_launcher.new",
      lower(std::string(LAUNCHER)) + ".old",
      lower(std::string(LAUNCHER)) + ".new",
      lower(std::string(LAUNCHER)) + ".new.tmp",
      lower(std::string(LAUNCHER)) + ".lock",
      lower(std::string(GAME)),
      "client.json",
      "leia-me.txt",
      "_internal",
      "duskwander",
      ".kvx-update",
      "desktop.ini",
      "thumbs.db",
  };
  return names;
}

fs::path install_directory(const fs::path& b) {
  try {
    fs::path s = b / "OrvandelKorvane";
    // An installation already in this folder wins before anything else is looked at, so unrelated
    // files that turn up later do not move the game.
    if (fs::is_regular_file(b / GAME) || fs::is_regular_file(b / ".kvx-update" / "installed.json"))
      return b;
    if (fs::is_directory(s)) return s;
    for (const auto& entry : fs::directory_iterator(b)) {
      // One foreign entry is enough. The subfolder is only named here; prepare_install_folder
      // creates it.
      if (foreign(entry.path().filename().string())) return s;
    }
    return b;
  } catch (const fs::filesystem_error& e) {
    throw InstallFolderError("cannot look into the launcher's folder " + b.string() + ": " +
                             e.code().message());
  }
}

bool packaged_run() {
  return fs::is_directory(platform::executable_path().parent_path() / "_launcher");
}

fs::path program_folder_of(const fs::path& executable, const fs::path& entry_source) {
  if (fs::is_directory(executable.parent_path() / "_launcher")) return executable.parent_path();
  // Only a build tree has the entry source; anywhere else this is an
  // installed launcher that lost its runtime folder, and the source's path
  // (the build machine's) means nothing to the player.
  std::error_code missing;
  // The error code overload reports a path that does not exist through missing instead of
  // throwing, so the player gets the message below.
  fs::path source = fs::canonical(entry_source, missing);
  if (missing) {
    throw InstallFolderError("the folder _launcher is missing beside " + executable.string() +
                             "; install the launcher again");
  }
  return source.parent_path();
}

fs::path program_folder() {
  return program_folder_of(platform::executable_path(), PALLION_ENTRY_SOURCE);
}

fs::path prepare_install_folder(const std::optional<fs::path>& given) {
  // An empty path is refused here, while no path at all means the folder is chosen.
  if (given && given->empty()) throw InstallFolderError("--install-dir names no folder");
  fs::path folder = given ? *given : install_directory(program_folder());
  std::error_code failure;
  folder = fs::absolute(folder, failure);
  // Both steps share one error code, and the second is skipped after a failure, so the message
  // carries the first cause. A folder that already exists is no error.
  if (!failure) fs::create_directories(folder, failure);
  if (failure) {
    throw InstallFolderError("cannot create the install folder " + folder.string() + ": " +
                             failure.message());
  }
  return folder;
}

}  // namespace pallion::launcher
