#include "launcher/install_folder.hpp"

#include <algorithm>
#include <cctype>

#include "engine/engine_constants.hpp"
#include "platform/program_location.hpp"

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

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
  fs::path s = b / "OrvandelKorvane";
  if (fs::is_regular_file(b / GAME) || fs::is_regular_file(b / ".kvx-update" / "installed.json"))
    return b;
  if (fs::is_directory(s)) return s;
  for (const auto& entry : fs::directory_iterator(b)) {
    if (foreign(entry.path().filename().string())) return s;
  }
  return b;
}

bool packaged_run() {
  return fs::is_directory(platform::executable_path().parent_path() / "_launcher");
}

fs::path program_folder() {
  if (packaged_run()) return platform::executable_path().parent_path();
  return fs::canonical(fs::path(PALLION_ENTRY_SOURCE)).parent_path();
}

fs::path prepare_install_folder(const std::optional<fs::path>& given) {
  fs::path folder = fs::absolute(given ? *given : install_directory(program_folder()));
  fs::create_directories(folder);
  return folder;
}

}  // namespace pallion::launcher
