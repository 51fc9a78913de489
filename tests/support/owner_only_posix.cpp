/*
 * Passes when the nine permission bits equal 0600 exactly; a failing stat gives false.
 */
#include <sys/stat.h>

#include "support/owner_only.hpp"

namespace pallion::testbench {

bool owner_only(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 && (info.st_mode & 0777) == 0600;
}

}  // namespace pallion::testbench
