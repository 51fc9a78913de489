/*
 * Reads four positive integers parted by slashes, left to right, and refuses the whole text at the
 * first misfit.
 */
#include "launcher/transfer_limits_setting.hpp"

#include <charconv>
#include <cstdint>

namespace pallion::launcher {

std::optional<TransferLimits> parse_transfer_limits(std::string_view text) {
  std::int64_t values[4] = {};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at == end || *at != '/') return std::nullopt;
      ++at;
    }
    // A leading space, a plus sign or a number too large fails here. The stop position is where
    // the next slash must stand.
    auto [next, failure] = std::from_chars(at, end, values[i]);
    if (failure != std::errc() || values[i] <= 0) return std::nullopt;
    at = next;
  }
  // Refuses a tail after the fourth number, as in "1/2/3/4/".
  if (at != end) return std::nullopt;
  return TransferLimits{.minimum_bytes = values[0],
                        .minimum_period = std::chrono::milliseconds(values[1]),
                        .document_base = std::chrono::milliseconds(values[2]),
                        .document_rate = values[3]};
}

}  // namespace pallion::launcher
