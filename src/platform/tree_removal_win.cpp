/*
 * Deletes a tree depth first: the error-code form of remove_tree reads an entry's attributes,
 * calls itself on each child of a real folder, then removes the emptied entry. The throwing form
 * wraps it. The first failure ends the whole walk, and what was removed before it stays removed.
 */
#include <windows.h>

#include "platform/tree_removal.hpp"

namespace pallion::platform {
namespace {

constexpr std::uintmax_t FAILED = static_cast<std::uintmax_t>(-1);

std::error_code last_error() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// The entry itself: a folder, or a link or junction to one, goes with
// RemoveDirectoryW, which removes a reparse point and not its target.
bool remove_entry(const std::filesystem::path& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ::RemoveDirectoryW(path.c_str()) != 0;
  return ::DeleteFileW(path.c_str()) != 0;
}

}  // namespace

std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& error) {
  error.clear();
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    // A child that vanished after it was listed also ends here, so it counts 0 and the walk goes
    // on.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return 0;
    error = std::error_code(static_cast<int>(code), std::system_category());
    return FAILED;
  }
  std::uintmax_t removed = 0;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A link or junction to a folder carries both attributes; listing it would reach the target's
  // contents.
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    std::filesystem::directory_iterator it(path, error), end;
    for (; !error && it != end; it.increment(error)) {
      const std::uintmax_t inner = remove_tree(it->path(), error);
      if (error) return FAILED;
      removed += inner;
    }
    if (error) return FAILED;
  }
  if (!remove_entry(path, attributes)) {
    error = last_error();
    return FAILED;
  }
  // The entry itself adds one: a folder holding two files gives 2 + 1 = 3.
  return removed + 1;
}

std::uintmax_t remove_tree(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t removed = remove_tree(path, error);
  if (error) throw std::filesystem::filesystem_error("cannot remove", path, error);
  return removed;
}

}  // namespace pallion::platform
