/*
 * Opens files through the wide call, which takes the mode as wide text too, hence its conversion.
 */
#include <string>

#include "support/c_file.hpp"

namespace pallion {

std::FILE* open_c_file(const std::filesystem::path& path, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));  // ASCII
  return ::_wfopen(path.c_str(), wide_mode.c_str());
}

}  // namespace pallion
