/*
 * Gives an empty path for an unset variable, as no path can be built from getenv's null.
 */
#include <cstdlib>

#include "platform/environment_path.hpp"

namespace pallion::platform {

std::filesystem::path environment_path(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace pallion::platform
