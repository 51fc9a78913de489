// aclapi.h and sddl.h need the types that windows.h declares.
// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include "support/owner_only.hpp"

namespace pallion::testbench {
namespace {

bool sid_is(PSID sid, const wchar_t* text) {
  PSID wanted = nullptr;
  if (!::ConvertStringSidToSidW(text, &wanted)) return false;
  const bool same = ::EqualSid(sid, wanted);
  ::LocalFree(wanted);
  return same;
}

}  // namespace

bool owner_only(const std::filesystem::path& file) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool only = dacl != nullptr && ::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
              (control & SE_DACL_PROTECTED) != 0 && dacl->AceCount > 0;
  for (DWORD i = 0; only && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header)) ||
        header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      only = false;
      break;
    }
    PSID sid = &reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart;
    // OWNER RIGHTS and LocalSystem.
    only = sid_is(sid, L"S-1-3-4") || sid_is(sid, L"S-1-5-18");
  }
  ::LocalFree(descriptor);
  return only;
}

}  // namespace pallion::testbench
