/*
 * Takes the limits from the environment variable when it is set, else the defaults. A malformed
 * value throws, so that a mistyped one cannot pass unnoticed as the defaults.
 */
#include <cstdlib>
#include <stdexcept>

#include "launcher/transfer_limits_setting.hpp"

namespace pallion::launcher {

TransferLimits launcher_transfer_limits() {
  const char* text = std::getenv("PALLION_TEST_TRANSFER_LIMITS");
  if (!text) return {};
  std::optional<TransferLimits> limits = parse_transfer_limits(text);
  if (!limits) {
    throw std::invalid_argument("PALLION_TEST_TRANSFER_LIMITS is not BYTES/PERIOD_MS/BASE_MS/RATE");
  }
  return *limits;
}

}  // namespace pallion::launcher
