/*
 * Decides from one read of a path's own attribute bits whether it is a link and whether a
 * read-only bit must be cleared; a missing path yields no bits, other failures throw.
 */
#include <windows.h>

#include <optional>

#include "platform/file_attributes.hpp"

namespace pallion::platform {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, DWORD error) {
  throw std::filesystem::filesystem_error(
      what, path, std::error_code(static_cast<int>(error), std::system_category()));
}

// The path's own attributes (a junction or a link is not followed), or
// nothing when it is missing.
std::optional<DWORD> own_attributes(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return attributes;
  // Taken at once, since a later system call may overwrite the thread's last error.
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
  fail("cannot read the attributes", path, error);
}

}  // namespace

bool is_link_or_reparse_point(const std::filesystem::path& path) {
  const auto attributes = own_attributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void allow_deletion(const std::filesystem::path& path) {
  // A directory junction carries both bits, a link to a file only the second; either one rules the
  // path out.
  constexpr DWORD NOT_A_FILE = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const auto attributes = own_attributes(path);
  if (!attributes || (*attributes & NOT_A_FILE) != 0 ||
      (*attributes & FILE_ATTRIBUTE_READONLY) == 0)
    return;
  // Writes back the bits just read with one cleared: 0x21 (archive and read-only) becomes 0x20.
  if (!::SetFileAttributesW(path.c_str(), *attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
    fail("cannot clear the read-only attribute", path, ::GetLastError());
}

}  // namespace pallion::platform
