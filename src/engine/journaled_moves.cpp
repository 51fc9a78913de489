#include "engine/journaled_moves.hpp"

#include <system_error>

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

void MovedFolders::add(const fs::path& base, const fs::path& moved) {
  for (fs::path folder = moved.parent_path();; folder = folder.parent_path()) {
    folders_.insert(folder);
    if (folder == base || !folder.has_relative_path() || folder == folder.parent_path()) return;
  }
}

void MovedFolders::sync() const {
  // Reverse order visits a folder before any folder that contains it, so a
  // new subfolder's own entries are forced before its entry in its parent.
  for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
    if (present(*folder)) sync_directory(*folder);
  }
}

void move_replacing(const fs::path& from_base, const fs::path& from, const fs::path& to_base,
                    const fs::path& to, MovedFolders& folders) {
  fs::create_directories(to.parent_path());
  fs::rename(from, to);
  folders.add(from_base, from);
  folders.add(to_base, to);
}

}  // namespace pallion
