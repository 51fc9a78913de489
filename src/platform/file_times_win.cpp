#include <windows.h>

#include "platform/file_times.hpp"

namespace pallion::platform {

namespace {

// FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC.
constexpr std::int64_t UNIX_EPOCH_AS_FILETIME = 116444736000000000;

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(
      what, path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

}  // namespace

std::int64_t modified_time_ns(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
    fail("cannot read the modification time", path);
  ULARGE_INTEGER ticks{};
  ticks.LowPart = data.ftLastWriteTime.dwLowDateTime;
  ticks.HighPart = data.ftLastWriteTime.dwHighDateTime;
  return (static_cast<std::int64_t>(ticks.QuadPart) - UNIX_EPOCH_AS_FILETIME) * 100;
}

void set_modified_time_ns(const std::filesystem::path& path, std::int64_t ns) {
  // Floor division, so that a time before 1970 rounds down as on NTFS.
  std::int64_t ticks = ns / 100;
  if (ns % 100 < 0) --ticks;
  ULARGE_INTEGER value{};
  value.QuadPart = static_cast<ULONGLONG>(ticks + UNIX_EPOCH_AS_FILETIME);
  const FILETIME written{value.LowPart, value.HighPart};
  HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("cannot set the modification time", path);
  const BOOL set = ::SetFileTime(file, nullptr, nullptr, &written);
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!set) {
    ::SetLastError(error);
    fail("cannot set the modification time", path);
  }
}

}  // namespace pallion::platform
