#include <windows.h>

#include <system_error>

#include "platform/path_exchange.hpp"

namespace pallion::platform {

// Windows has no call that exchanges two names.
bool exchange_paths(const std::filesystem::path&, const std::filesystem::path&) {
  return false;
}

// A hard link keeps the old content under its second name, then a rename
// that replaces puts the new file under the live name: NTFS makes that
// rename one step, so the live name always holds the old file or the new
// one. A folder cannot be replaced that way; its swap falls back to two
// renames, and the start-up repair of a launcher folder covers the moment
// between them.
bool replace_keeping_old(const std::filesystem::path& fresh, const std::filesystem::path& live,
                         const std::filesystem::path& old) {
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(live)) ||
      !std::filesystem::is_regular_file(std::filesystem::symlink_status(fresh)))
    return false;
  if (!::CreateHardLinkW(old.c_str(), live.c_str(), nullptr)) {
    const DWORD error = ::GetLastError();
    // A volume without hard links (FAT) cannot do it: two renames there.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return false;
    throw std::filesystem::filesystem_error(
        "cannot keep the old file", live, old,
        std::error_code(static_cast<int>(error), std::system_category()));
  }
  if (!::MoveFileExW(fresh.c_str(), live.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    ::DeleteFileW(old.c_str());
    throw std::filesystem::filesystem_error(
        "cannot replace", fresh, live,
        std::error_code(static_cast<int>(error), std::system_category()));
  }
  return true;
}

}  // namespace pallion::platform
