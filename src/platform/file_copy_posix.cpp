/*
 * Leaves the work to the standard copy; without overwrite_existing an existing target would be an
 * error.
 */
#include "platform/file_copy.hpp"

namespace pallion::platform {

void copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace pallion::platform
