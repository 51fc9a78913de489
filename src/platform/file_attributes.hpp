#pragma once

#include <filesystem>

namespace pallion::platform {

// Whether `path` itself, read without following it, is a symbolic link or
// (on Windows) carries the reparse-point attribute, as directory junctions
// do. A missing path is neither. Other failures to read the attributes
// throw std::filesystem::filesystem_error.
bool is_link_or_reparse_point(const std::filesystem::path& path);

// The same for a caller that leaves alone whatever it cannot read: a path
// whose attributes cannot be read counts as a link.
inline bool is_link_or_unreadable(const std::filesystem::path& path) {
  try {
    return is_link_or_reparse_point(path);
  } catch (const std::filesystem::filesystem_error&) {
    return true;
  }
}

// Clears the read-only attribute of the regular file at `path`, which
// Windows' deletion refuses (as a copy from a disc leaves game files). For
// a file that is about to be deleted: nothing else of it changes. A missing
// path, a folder or a link is left as it is; on POSIX systems, where a
// file's own permissions never stop its deletion, nothing happens. Throws
// std::filesystem::filesystem_error.
void allow_deletion(const std::filesystem::path& path);

}  // namespace pallion::platform
