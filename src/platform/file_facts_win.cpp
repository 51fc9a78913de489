/*
 * Takes all facts from one GetFileAttributesExW call, joins the two halves of the size and
 * converts the write time to Unix nanoseconds.
 */
#include <windows.h>

#include "platform/file_facts.hpp"
#include "platform/win_file_time.hpp"

namespace pallion::platform {

namespace {

// Widened before the shift, as shifting a 32-bit value by 32 is undefined. A high half of 1 and a
// low half of 5 give 4294967301.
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
  // A link to a file lacks the directory attribute too, so links are ruled out first: `link` and
  // `regular` are never both true.
  facts.regular = !facts.link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  facts.size = joined(data.nFileSizeHigh, data.nFileSizeLow);
  facts.modified_ns = unix_ns(data.ftLastWriteTime);
  return facts;
}

}  // namespace pallion::platform
