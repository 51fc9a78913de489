// tlhelp32.h needs the types that windows.h declares.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <string>

#include "support/thread_names.hpp"

namespace pallion::testbench {
namespace {

// mingw-w64's headers do not declare it; the launcher looks its pair up too.
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

std::wstring description_of(DWORD thread_id, GetDescription get_description) {
  std::wstring name;
  HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, thread_id);
  if (!thread) return name;
  wchar_t* text = nullptr;
  if (SUCCEEDED(get_description(thread, &text)) && text) {
    name = text;
    ::LocalFree(text);
  }
  ::CloseHandle(thread);
  return name;
}

}  // namespace

bool thread_named(const std::string& name) {
  const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (!get_description) return false;
  const std::wstring wanted(name.begin(), name.end());  // the names are ASCII
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (bool more = ::Thread32First(snapshot, &entry); more && !found;
       more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == ::GetCurrentProcessId())
      found = description_of(entry.th32ThreadID, get_description) == wanted;
  }
  ::CloseHandle(snapshot);
  return found;
}

}  // namespace pallion::testbench
