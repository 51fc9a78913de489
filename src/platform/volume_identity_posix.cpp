#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/volume_identity.hpp"

namespace pallion::platform {

std::uint64_t volume_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw std::filesystem::filesystem_error("cannot read the volume", path,
                                            std::error_code(errno, std::generic_category()));
  return static_cast<std::uint64_t>(info.st_dev);
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::filesystem::weakly_canonical(std::filesystem::absolute(a)) ==
         std::filesystem::weakly_canonical(std::filesystem::absolute(b));
}

}  // namespace pallion::platform
