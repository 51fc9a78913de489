#include "publish/game_files.hpp"

#include <algorithm>

#include "engine/name_rules.hpp"
#include "engine/update_error.hpp"
#include "publish/publish_error.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

std::vector<GameFile> list_game_files(const fs::path& game, const Layout& layout) {
  if (!fs::is_directory(game)) throw PublishError(game.string() + " is not a folder");
  std::vector<GameFile> files;
  for (auto it = fs::recursive_directory_iterator(game); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::directory_entry& entry = *it;
    // Lexically: fs::relative resolves links, and would name a link by the
    // place it points to rather than by the name it has in the folder.
    const std::u8string relative_name = entry.path().lexically_relative(game).generic_u8string();
    std::string name(relative_name.begin(), relative_name.end());
    if (entry.is_symlink())
      throw PublishError(name + ": a link; publish the file it points to instead");
    if (entry.is_directory()) continue;
    if (!entry.is_regular_file()) throw PublishError(name + ": not a regular file");
    try {
      relative(name, layout);
    } catch (const UpdateError& e) {
      throw PublishError(name + ": " + e.what());
    }
    files.push_back({name, entry.path(), entry.file_size()});
  }
  std::sort(files.begin(), files.end(),
            [](const GameFile& a, const GameFile& b) { return a.name < b.name; });
  return files;
}

}  // namespace pallion::publish
