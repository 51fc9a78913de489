#include <windows.h>

#include <string>

#include "platform/thread_name.hpp"

namespace pallion::platform {

void name_this_thread(std::string_view name) {
  // SetThreadDescription came with Windows 10 1607 and mingw-w64's headers
  // do not declare it: it is looked up, so that the launcher still starts on
  // a system without it, where the thread just keeps no name.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (!set_description) return;
  const std::wstring wide(name.begin(), name.end());  // the names are ASCII
  set_description(::GetCurrentThread(), wide.c_str());
}

}  // namespace pallion::platform
