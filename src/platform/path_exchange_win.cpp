#include "platform/path_exchange.hpp"

namespace pallion::platform {

// Windows has no call that exchanges two folders' names; the swap falls
// back to two renames there.
bool exchange_paths(const std::filesystem::path&, const std::filesystem::path&) {
  return false;
}

}  // namespace pallion::platform
