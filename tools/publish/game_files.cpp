/*
 * Turns a folder on disk into the sorted file list of a release, or throws at the first entry that
 * breaks a rule. The walk judges each entry by itself, then the whole list goes through the checks
 * that need all names together, such as clashes of letter case. Those checks also work alone, on a
 * list whose names have already passed the name rules.
 */
#include "publish/game_files.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/name_rules.hpp"
#include "engine/release_manifest.hpp"
#include "engine/update_error.hpp"
#include "publish/publish_error.hpp"
#include "support/unicode_text.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

void check_release_files(const std::vector<GameFile>& files, const Layout& layout) {
  if (files.size() > MANIFEST_ROWS_LIMIT)
    throw PublishError("the game folder holds " + std::to_string(files.size()) +
                       " files; a release holds at most " + std::to_string(MANIFEST_ROWS_LIMIT));
  // Keys are casefolded names; values point at the names inside `files`, as written there, so that
  // a message can name the other file of a clash.
  std::unordered_map<std::string, const std::string*> folded_files;
  std::unordered_map<std::string, const std::string*> folded_folders;
  bool required = false;
  for (const GameFile& file : files) {
    if (file.size > MAX_FILE_BYTES)
      throw PublishError(file.name + ": " + std::to_string(file.size) +
                         " bytes; a launcher takes files of at most " +
                         std::to_string(MAX_FILE_BYTES));
    required = required || file.name == layout.required();
    const std::string folded = casefold(file.name);
    if (auto [other, added] = folded_files.emplace(folded, &file.name); !added)
      throw PublishError(file.name + ": the same file as " + *other->second +
                         " where letter case does not count, as on Windows");
    // Every folder above the file is recorded: "Data/Maps/a.bin" adds "data" and "data/maps". The
    // first file to need a folder stays as its example.
    for (std::size_t slash = folded.find('/'); slash != std::string::npos;
         slash = folded.find('/', slash + 1))
      folded_folders.emplace(folded.substr(0, slash), &file.name);
  }
  // This needs a second pass: "data" sorts before "Data/a.bin" in no fixed way the first loop
  // could rely on, and a file may come before the one that needs a folder of its name.
  for (const GameFile& file : files)
    if (auto folder = folded_folders.find(casefold(file.name)); folder != folded_folders.end())
      throw PublishError(file.name + ": a file where " + *folder->second +
                         " needs a folder of the same name where letter case does not count, as "
                         "on Windows");
  if (!required)
    throw PublishError("the game folder has no " + layout.required() +
                       ", which every release must hold");
}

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
    // Must come before the next two tests, which follow links and would take a link for the folder
    // or file it points to.
    if (entry.is_symlink())
      throw PublishError(name + ": a link; publish the file it points to instead");
    if (entry.is_directory()) continue;
    if (!entry.is_regular_file()) throw PublishError(name + ": not a regular file");
    try {
      // Called only for the exception it throws on a bad name; the catch adds which file it was.
      relative(name, layout);
    } catch (const UpdateError& e) {
      throw PublishError(name + ": " + e.what());
    }
    files.push_back({name, entry.path(), entry.file_size()});
  }
  // Directory iteration has no specified order, so sorting is what gives the same files the same
  // list each time.
  std::sort(files.begin(), files.end(),
            [](const GameFile& a, const GameFile& b) { return a.name < b.name; });
  check_release_files(files, layout);
  return files;
}

}  // namespace pallion::publish
