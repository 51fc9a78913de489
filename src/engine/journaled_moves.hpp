#pragma once

#include <filesystem>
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
