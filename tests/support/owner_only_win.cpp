// aclapi.h and sddl.h need the types that windows.h declares.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <vector>

#include "support/owner_only.hpp"

namespace pallion::testbench {
namespace {

std::vector<unsigned char> current_user() {
  HANDLE token = nullptr;
  std::vector<unsigned char> user;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return user;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  user.resize(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
  ::CloseHandle(token);
  return user;
}

bool is_system(PSID sid) {
  PSID system = nullptr;
  if (!::ConvertStringSidToSidW(L"S-1-5-18", &system)) return false;
  const bool same = ::EqualSid(sid, system);
  ::LocalFree(system);
  return same;
}

// Wine keeps no DACL of its own: it shows one derived from the file's Unix
// mode, which has no place for the "protected" flag. Under wine the entries
// are checked, which the mode does carry.
bool under_wine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

bool protected_dacl(PSECURITY_DESCRIPTOR descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  return ::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
         (control & SE_DACL_PROTECTED) != 0;
}

// Every entry allows the user or the system, and the user has full access.
bool entries_owner_only(PACL dacl, PSID user) {
  bool user_full = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header)) ||
        header->AceType != ACCESS_ALLOWED_ACE_TYPE)
      return false;
    auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    PSID sid = &ace->SidStart;
    if (::EqualSid(sid, user))
      user_full = user_full || (ace->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
    else if (!is_system(sid))
      return false;
  }
  return user_full;
}

}  // namespace

bool owner_only(const std::filesystem::path& file) {
  std::vector<unsigned char> user = current_user();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (user.empty() ||
      ::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  const bool only = dacl != nullptr && (under_wine() || protected_dacl(descriptor)) &&
                    entries_owner_only(dacl, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
  ::LocalFree(descriptor);
  return only;
}

}  // namespace pallion::testbench
