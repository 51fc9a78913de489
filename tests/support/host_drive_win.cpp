/*
 * Asks wine for the folder's host path, swaps the drive link in it for the folder behind it, and
 * gives the result under Z:, or nothing when a step fails.
 */
#include <windows.h>

#include <string>

#include "support/host_drive.hpp"

namespace pallion::testbench {

// Wine's own function names the host's path of a Windows one; Windows has
// no such function.
std::optional<std::filesystem::path> name_past_the_drive_link(const std::filesystem::path& folder) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto unix_name = kernel ? reinterpret_cast<UnixName>(reinterpret_cast<void*>(
                                ::GetProcAddress(kernel, "wine_get_unix_file_name")))
                          : nullptr;
  if (unix_name == nullptr) return std::nullopt;
  char* name = unix_name(std::filesystem::absolute(folder).c_str());
  if (name == nullptr) return std::nullopt;
  // Copied before the buffer goes back to the process heap.
  std::string host(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  const std::string link = "/dosdevices/c:/";
  const auto at = host.find(link);
  if (at == std::string::npos) return std::nullopt;
  // For example, /p/dosdevices/c:/games becomes /p/drive_c/games.
  host.replace(at, link.size(), "/drive_c/");
  const std::filesystem::path past = std::filesystem::path("Z:") / host;
  // The link may lead somewhere other than drive_c, so the rewritten name counts only if a folder
  // is there.
  if (!std::filesystem::is_directory(past)) return std::nullopt;
  return past.lexically_normal();
}

}  // namespace pallion::testbench
