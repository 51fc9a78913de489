/*
 * Gives the limits' default values and reads nothing from the environment.
 */
#include "launcher/transfer_limits_setting.hpp"

namespace pallion::launcher {

TransferLimits launcher_transfer_limits() {
  return {};
}

}  // namespace pallion::launcher
