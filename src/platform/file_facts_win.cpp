#include <windows.h>

#include "platform/file_facts.hpp"

namespace pallion::platform {

namespace {

// FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC.
constexpr std::int64_t UNIX_EPOCH_AS_FILETIME = 116444736000000000;

std::uint64_t joined(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

FileFacts file_facts(const std::filesystem::path& path) {
  // The path's own attributes: a junction or a link is not followed.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    throw std::filesystem::filesystem_error(
        "cannot read the attributes", path,
        std::error_code(static_cast<int>(error), std::system_category()));
  }
  FileFacts facts;
  facts.exists = true;
  facts.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.regular = !facts.link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  facts.size = joined(data.nFileSizeHigh, data.nFileSizeLow);
  const auto ticks = static_cast<std::int64_t>(
      joined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime));
  facts.modified_ns = (ticks - UNIX_EPOCH_AS_FILETIME) * 100;
  return facts;
}

}  // namespace pallion::platform
