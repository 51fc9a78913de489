/*
 * Hands the path's native bytes to fopen without any conversion.
 */
#include "support/c_file.hpp"

namespace pallion {

std::FILE* open_c_file(const std::filesystem::path& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace pallion
