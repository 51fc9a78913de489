/*
 * Computes two time limits: one that restarts whenever enough bytes have come, and a fixed one for
 * a whole document.
 */
#include "engine/transfer_pace.hpp"

#include <algorithm>

namespace pallion {

TransferPace::TransferPace(const TransferLimits& limits, net::Deadline start)
    : bytes_(static_cast<std::uint64_t>(std::max<std::int64_t>(limits.minimum_bytes, 1))),
      period_(limits.minimum_period),
      since_(start) {}

void TransferPace::received(std::uint64_t count, net::Deadline now) {
  counted_ += count;
  // Short of the threshold the deadline stays put; once it is reached, any surplus is dropped, not
  // carried over.
  if (counted_ < bytes_) return;
  counted_ = 0;
  since_ = now;
}

net::Deadline document_deadline(const TransferLimits& limits, std::int64_t limit,
                                net::Deadline start) {
  const std::int64_t rate = std::max<std::int64_t>(limits.document_rate, 1);
  // The division drops part seconds: 1048576 / 8192 gives 128 s, and a base of 60 s makes 188.
  return start + limits.document_base + std::chrono::milliseconds(limit / rate * 1000);
}

}  // namespace pallion
