/*
 * Reads and sets a last-write time through Win32, converting between FILETIME and Unix nanoseconds
 * with unix_ns and file_time. Errors leave through fail, which reads GetLastError itself, so no
 * other system call may come between a failure and it.
 */
#include <windows.h>

#include "platform/file_times.hpp"
#include "platform/win_file_time.hpp"

namespace pallion::platform {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(
      what, path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

}  // namespace

std::int64_t modified_time_ns(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
    fail("cannot read the modification time", path);
  return unix_ns(data.ftLastWriteTime);
}

void set_modified_time_ns(const std::filesystem::path& path, std::int64_t ns) {
  const FILETIME written = file_time(ns);
  // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW could not open a folder.
  HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("cannot set the modification time", path);
  const BOOL set = ::SetFileTime(file, nullptr, nullptr, &written);
  // CloseHandle may overwrite the thread's last error, so it is saved here and put back before
  // fail reads it.
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!set) {
    ::SetLastError(error);
    fail("cannot set the modification time", path);
  }
}

}  // namespace pallion::platform
