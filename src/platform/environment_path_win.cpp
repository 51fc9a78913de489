/*
 * Widens the name one char at a time, which is right only for ASCII, and looks it up in the wide
 * environment; an unset variable gives an empty path.
 */
#include <cstdlib>
#include <string>

#include "platform/environment_path.hpp"

namespace pallion::platform {

std::filesystem::path environment_path(const char* name) {
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));  // ASCII
  const wchar_t* value = ::_wgetenv(wide_name.c_str());
  return value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace pallion::platform
