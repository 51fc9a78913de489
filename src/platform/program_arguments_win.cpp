// shellapi.h needs the types that windows.h declares, so it comes second.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>

#include "platform/program_arguments.hpp"
#include "platform/win_text.hpp"

namespace pallion::platform {

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!words) return args;
  for (int i = 1; i < count; ++i) args.push_back(narrow(words[i]));
  ::LocalFree(words);
  return args;
}

namespace {

bool redirected(DWORD stream) {
  HANDLE handle = ::GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

void use_parent_console() {
  const bool out = redirected(STD_OUTPUT_HANDLE);
  const bool err = redirected(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from no console
  std::FILE* ignored = nullptr;
  if (!out) ::freopen_s(&ignored, "CONOUT$", "w", stdout);
  if (!err) ::freopen_s(&ignored, "CONOUT$", "w", stderr);
}

}  // namespace pallion::platform
