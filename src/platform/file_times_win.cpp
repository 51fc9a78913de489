#include <windows.h>

#include "platform/file_times.hpp"

namespace pallion::platform {

namespace {

// FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC.
constexpr std::int64_t UNIX_EPOCH_AS_FILETIME = 116444736000000000;

}  // namespace

std::int64_t modified_time_ns(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    throw std::filesystem::filesystem_error(
        "cannot read the modification time", path,
        std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
  }
  ULARGE_INTEGER ticks{};
  ticks.LowPart = data.ftLastWriteTime.dwLowDateTime;
  ticks.HighPart = data.ftLastWriteTime.dwHighDateTime;
  return (static_cast<std::int64_t>(ticks.QuadPart) - UNIX_EPOCH_AS_FILETIME) * 100;
}

}  // namespace pallion::platform
