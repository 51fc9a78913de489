/*
 * Makes the links through std::filesystem, whose calls throw on failure, so these functions return
 * true or not at all.
 */
#include "support/symbolic_link.hpp"

namespace pallion::testbench {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::filesystem::create_symlink(target, link);
  return true;
}

bool make_directory_symlink(const std::filesystem::path& target,
                            const std::filesystem::path& link) {
  std::filesystem::create_directory_symlink(target, link);
  return true;
}

}  // namespace pallion::testbench
