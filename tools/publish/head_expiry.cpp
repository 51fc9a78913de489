/*
 * Turns the --expires-in option into a checked number of days, and such a number into an RFC 3339
 * time.
 */
#include "publish/head_expiry.hpp"

#include <algorithm>

namespace pallion::publish {

int expiry_days(const CommandLine& options) {
  const std::optional<std::string> given = options.optional("expires-in");
  if (!given) return DEFAULT_EXPIRY_DAYS;
  // Four digits at most keep std::stoi from overflowing. Any other text becomes 0, which the range
  // check refuses just as it does 3651.
  const bool digits =
      !given->empty() && given->size() <= 4 &&
      std::all_of(given->begin(), given->end(), [](char c) { return c >= '0' && c <= '9'; });
  const int days = digits ? std::stoi(*given) : 0;
  if (days < 1 || days > MAX_EXPIRY_DAYS)
    throw UsageError("--expires-in must be a whole number of days from 1 to " +
                     std::to_string(MAX_EXPIRY_DAYS));
  return days;
}

std::string expires_after(int days, WallTime now) {
  return format_rfc3339(now + std::chrono::days(days));
}

}  // namespace pallion::publish
