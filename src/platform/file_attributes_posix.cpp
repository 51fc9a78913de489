/*
 * Tells links from other files with a single lstat, which reads a link itself instead of its
 * target.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_attributes.hpp"

namespace pallion::platform {

bool is_link_or_reparse_point(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // ENOTDIR means a parent in the path is no folder, so nothing exists there.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw std::filesystem::filesystem_error("cannot read the attributes", path,
                                            std::error_code(errno, std::generic_category()));
  }
  return S_ISLNK(info.st_mode);
}

void allow_deletion(const std::filesystem::path&) {}

}  // namespace pallion::platform
