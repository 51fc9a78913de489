#include <sys/stat.h>

#include <cerrno>

#include "platform/file_times.hpp"

namespace pallion::platform {

std::int64_t modified_time_ns(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw std::filesystem::filesystem_error("cannot read the modification time", path,
                                            std::error_code(errno, std::generic_category()));
  }
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace pallion::platform
