/*
 * Fills all facts from a single lstat call, so the size and time of a link are its own and not its
 * target's.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_facts.hpp"

namespace pallion::platform {

FileFacts file_facts(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    // The default FileFacts has exists == false.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    throw std::filesystem::filesystem_error("cannot read the attributes", path,
                                            std::error_code(errno, std::generic_category()));
  }
  FileFacts facts;
  facts.exists = true;
  facts.link = S_ISLNK(info.st_mode);
  facts.regular = S_ISREG(info.st_mode);
  facts.size = static_cast<std::uintmax_t>(info.st_size);
  // The seconds are widened before the multiplication, which would overflow 32 bits: 3 s and 5 ns
  // give 3000000005.
  facts.modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return facts;
}

}  // namespace pallion::platform
