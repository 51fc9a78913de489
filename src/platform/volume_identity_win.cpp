/*
 * Finds the volume a path lies on and compares folders by their resolved paths. The volume number
 * is read through a briefly opened handle, and a failed open or query ends in an exception. Both
 * comparisons resolve their paths first and then share one case-blind name comparison, so they
 * agree on which names are equal.
 */
#include <windows.h>

#include <system_error>

#include "platform/volume_identity.hpp"

namespace pallion::platform {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(
      "cannot read the volume", path,
      std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

}  // namespace

std::uint64_t volume_identity(const std::filesystem::path& path) {
  // A folder opens only with backup semantics; no access right is needed to
  // read its volume.
  HANDLE handle =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so a null test would miss it.
  if (handle == INVALID_HANDLE_VALUE) fail(path);
  BY_HANDLE_FILE_INFORMATION info{};
  BOOL read = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!read) fail(path);
  return info.dwVolumeSerialNumber;
}

namespace {

std::filesystem::path resolved(const std::filesystem::path& path) {
  return std::filesystem::weakly_canonical(std::filesystem::absolute(path));
}

// Ordinal comparison ignores case by the system's own table, not by the user's language:
// "C:\Games" equals "c:\games" under each locale. The lengths are passed in, so no terminator is
// searched for.
bool equal_names(const std::wstring& left, const std::wstring& right) {
  return ::CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// Component by component and without regard to case, as Windows names them.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto part = inner.begin();
  for (const std::filesystem::path& step : outer) {
    if (step.empty()) continue;
    // Whole components are compared, so "C:\ab" is not within "C:\a"; equal paths reach the end
    // and count as within.
    if (part == inner.end() || !equal_names(part->wstring(), step.wstring())) return false;
    ++part;
  }
  return true;
}

}  // namespace

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return equal_names(resolved(a).wstring(), resolved(b).wstring());
}

bool folders_overlap(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::filesystem::path left = resolved(a), right = resolved(b);
  return within(left, right) || within(right, left);
}

}  // namespace pallion::platform
