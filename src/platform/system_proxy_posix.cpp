/*
 * Gives an empty result without consulting any setting of the system.
 */
#include "platform/system_proxy.hpp"

namespace pallion::platform {

std::optional<SystemProxy> system_proxy() {
  return std::nullopt;
}

}  // namespace pallion::platform
