#include <windows.h>

#include "platform/path_rename.hpp"

namespace pallion::platform {

// The system category keeps Windows' own code, and compares equal to the
// portable condition it stands for (a sharing violation is "busy", a
// missing file "no such file").
void rename_path(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error) noexcept {
  error.clear();
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
    error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

void rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  rename_path(from, to, error);
  if (error) throw std::filesystem::filesystem_error("cannot rename", from, to, error);
}

}  // namespace pallion::platform
