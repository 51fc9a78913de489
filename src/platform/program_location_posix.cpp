/*
 * Resolves /proc/self/exe, the link Linux keeps to the running executable.
 */
#include "platform/program_location.hpp"

namespace pallion::platform {

std::filesystem::path executable_path() {
  return std::filesystem::canonical("/proc/self/exe");
}

}  // namespace pallion::platform
