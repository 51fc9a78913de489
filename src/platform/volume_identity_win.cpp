#include <windows.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

// The system's own name of an existing folder or file, every link and
// junction on the way resolved; nothing when it cannot be opened.
std::optional<std::wstring> final_name(const std::filesystem::path& path) {
  HANDLE handle =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= name.size()) {
    name.resize(length);
    length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  ::CloseHandle(handle);
  if (length == 0 || length >= name.size()) return std::nullopt;
  name.resize(length);
  // The name comes in its long form, "\\?\C:\..." or "\\?\UNC\server\...".
  if (name.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + name.substr(8);
  if (name.starts_with(L"\\\\?\\")) return name.substr(4);
  return name;
}

// The library's canonical forms resolve no link here (its link tests follow
// them), so the system names the longest part of the path that exists; a
// missing tail is taken as written below it.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::filesystem::path head = std::filesystem::absolute(path).lexically_normal();
  std::vector<std::filesystem::path> tail;
  for (;;) {
    if (std::optional<std::wstring> name = final_name(head)) {
      std::filesystem::path whole(*name);
      for (auto part = tail.rbegin(); part != tail.rend(); ++part) whole /= *part;
      return whole;
    }
    if (!head.has_relative_path()) return std::filesystem::absolute(path).lexically_normal();
    if (!head.filename().empty()) tail.push_back(head.filename());
    head = head.parent_path();
  }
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
