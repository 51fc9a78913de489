// sddl.h needs the types that windows.h declares, so it comes second.
// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "platform/private_file.hpp"
#include "platform/win_text.hpp"

namespace pallion::platform {
namespace {

[[noreturn]] void fail(DWORD code, const std::filesystem::path& path) {
  throw std::system_error(static_cast<int>(code), std::system_category(), path.string());
}

// The user this process runs as, in SDDL's text form.
std::wstring current_user_sid(const std::filesystem::path& path) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) fail(::GetLastError(), path);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  const bool got = size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
  const DWORD error = ::GetLastError();
  ::CloseHandle(token);
  if (!got) fail(error, path);
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text))
    fail(::GetLastError(), path);
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

// A protected DACL (nothing inherited from the folder) that grants full
// access to the user who writes the file and to the system, and to nobody
// else. The user is named by SID rather than as OWNER RIGHTS, which an
// administrator's file would hand to the Administrators group, its owner.
std::wstring owner_only_sddl(const std::filesystem::path& path) {
  return L"D:P(A;;FA;;;" + current_user_sid(path) + L")(A;;FA;;;SY)";
}

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return ::FlushFileBuffers(file) != 0;
}

}  // namespace

void create_private_file(const std::filesystem::path& path, std::string_view bytes) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          owner_only_sddl(path).c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    fail(::GetLastError(), path);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // CREATE_NEW fails on any existing name, a link's included, so the secret
  // never goes through a name someone planted.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = ::GetLastError();
  ::LocalFree(descriptor);
  if (file == INVALID_HANDLE_VALUE) fail(error, path);
  const bool written = write_all(file, bytes);
  error = ::GetLastError();
  ::CloseHandle(file);
  if (!written) {
    ::DeleteFileW(path.c_str());
    fail(error, path);
  }
}

}  // namespace pallion::platform
