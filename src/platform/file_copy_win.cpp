#include "platform/file_copy.hpp"

namespace pallion::platform {

// libstdc++ compares the two files' device and inode numbers, and the C
// runtime reports inode 0 for every file on Windows: an existing target
// always looks like the source itself. With the target gone first, the copy
// has nothing to compare.
void copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!std::filesystem::is_regular_file(from))
    throw std::filesystem::filesystem_error(
        "cannot copy", from, to, std::make_error_code(std::errc::no_such_file_or_directory));
  std::filesystem::remove(to);
  std::filesystem::copy_file(from, to);
}

}  // namespace pallion::platform
