#pragma once

#include <filesystem>
#include <optional>
#include <set>

// The file moves of an apply and of its recovery: renames within the install
// folder's volume, and the folder syncs that make them survive a power loss
// before the record that vouches for them (the state file, or the journal's
// deletion) reaches storage.
//
// One MovedFolders belongs to one apply or recovery on the update run's
// thread.
namespace pallion {

// Whether anything (file, folder or link) is at `path`, looked at without
// following it. A path below a plain file is not there.
bool present(const std::filesystem::path& path);

// Whether `path` is a folder itself, not a link to one.
bool is_folder(const std::filesystem::path& path);

// The first entry below `folder` that is not a folder (a file, a link), or
// nothing when it holds folders only.
std::optional<std::filesystem::path> first_file_below(const std::filesystem::path& folder);

// Removes a folder that holds nothing but folders, deepest first. A file
// found in it stops the removal with the file system's failure: nothing that
// holds data is ever deleted here.
void remove_empty_folders(const std::filesystem::path& folder);

// The folders whose entries an apply or recovery changed, from each moved
// path's folder up to the base folder it lies under.
class MovedFolders {
 public:
  void add(const std::filesystem::path& base, const std::filesystem::path& moved);
  // Forces every folder noted so far to storage, deepest first.
  void sync() const;

 private:
  std::set<std::filesystem::path> folders_;
};

// Renames `from` to `to`, replacing a file at `to`, after creating `to`'s
// folder with all missing parents. Notes both sides in `folders`.
void move_replacing(const std::filesystem::path& from_base, const std::filesystem::path& from,
                    const std::filesystem::path& to_base, const std::filesystem::path& to,
                    MovedFolders& folders);

}  // namespace pallion
