#include "platform/tree_removal.hpp"

namespace pallion::platform {

// The library's own removal reads every entry without following it here.
std::uintmax_t remove_tree(const std::filesystem::path& path) {
  return std::filesystem::remove_all(path);
}

std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& error) {
  return std::filesystem::remove_all(path, error);
}

}  // namespace pallion::platform
