/*
 * Asks Windows for the executable's path, growing the buffer until it fits, then resolves links.
 */
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/program_location.hpp"

namespace pallion::platform {

std::filesystem::path executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw std::system_error(int(GetLastError()), std::system_category());
    // A truncated path fills the whole buffer: 260 of 260 means retry with 520.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::canonical(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace pallion::platform
