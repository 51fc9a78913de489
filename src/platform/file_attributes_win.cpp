#include <windows.h>

#include "platform/file_attributes.hpp"

namespace pallion::platform {

bool is_link_or_reparse_point(const std::filesystem::path& path) {
  // GetFileAttributesW reports the path's own attributes: a junction or a
  // link is not followed.
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    throw std::filesystem::filesystem_error(
        "cannot read the attributes", path,
        std::error_code(static_cast<int>(error), std::system_category()));
  }
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace pallion::platform
