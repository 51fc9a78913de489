#include "engine/journaled_moves.hpp"

#include <system_error>
#include <vector>

#include "platform/file_attributes.hpp"
#include "platform/path_rename.hpp"
#include "support/durable_file.hpp"

namespace pallion {

namespace fs = std::filesystem;

bool present(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error && status.type() != fs::file_type::not_found) {
    throw fs::filesystem_error("cannot look at a file of the installation", path, error);
  }
  return fs::exists(status);
}

// Windows' link status follows links and junctions: a junction to a folder
// would read as a folder of the installation, to be searched and emptied.
// The platform's own test sees it; what it cannot read is no folder either.
bool is_folder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(fs::symlink_status(path, ignored)) &&
         !platform::is_link_or_unreadable(path);
}

std::optional<fs::path> first_file_below(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!is_folder(entry.path())) return entry.path();
    if (auto file = first_file_below(entry.path())) return file;
  }
  return std::nullopt;
}

void remove_empty_folders(const fs::path& folder) {
  std::vector<fs::path> inner;
  for (const auto& entry : fs::directory_iterator(folder))
    if (is_folder(entry.path())) inner.push_back(entry.path());
  for (const fs::path& path : inner) remove_empty_folders(path);
  // Fails on a folder that is not empty: a file that appeared meanwhile
  // stays where it is.
  fs::remove(folder);
}

void MovedFolders::add(const fs::path& base, const fs::path& moved) {
  for (fs::path folder = moved.parent_path();; folder = folder.parent_path()) {
    folders_.insert(folder);
    if (folder == base || !folder.has_relative_path() || folder == folder.parent_path()) return;
  }
}

void MovedFolders::sync() const {
  // Reverse order visits a folder before any folder that contains it, so a
  // new subfolder's own entries are forced before its entry in its parent.
  // A folder noted on the way may be gone, or a file by now.
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
    if (is_folder(*folder)) sync_directory(*folder);
  }
}

void move_replacing(const fs::path& from_base, const fs::path& from, const fs::path& to_base,
                    const fs::path& to, MovedFolders& folders) {
  fs::create_directories(to.parent_path());
  platform::rename_path(from, to);
  folders.add(from_base, from);
  folders.add(to_base, to);
}

}  // namespace pallion
