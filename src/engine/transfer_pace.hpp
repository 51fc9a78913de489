#pragma once

#include <chrono>
#include <cstdint>

#include "net/http_connection.hpp"

// How slow a transfer may be before it counts as broken. A server can keep a
// connection alive with a byte now and then, under every read time-out, and
// so hold a run for as long as it likes; these rules end that, and their
// values leave room for the slowest honest line a player may have.
//
// Values only; a TransferPace is used by the one thread that runs its
// transfer.
namespace pallion {

struct TransferLimits {
  // Every response body must bring at least `minimum_bytes` within each
  // `minimum_period`, counted from the request and again from each moment
  // the count was reached. 16 KiB a minute is about 270 bytes a second:
  // six downloads at once over a 64 kbit/s line each get five times that.
  std::int64_t minimum_bytes = 16384;
  net::Timeout minimum_period = std::chrono::seconds(60);
  // A signed document must arrive whole within `document_base` plus the time
  // its size limit takes at `document_rate` bytes a second: a feed head
  // (1 MiB) gets 3 minutes, a manifest or recipe (32 MiB) 69, as an honest
  // 64 kbit/s line needs for one of that size.
  net::Timeout document_base = std::chrono::seconds(60);
  std::int64_t document_rate = 8192;
};

// The minimum-rate rule of one transfer: the moment by which the next bytes
// must have come, moved on as they come.
class TransferPace {
 public:
  TransferPace(const TransferLimits& limits, net::Deadline start);

  // Counts `count` bytes received at `now`.
  void received(std::uint64_t count, net::Deadline now);
  // When the transfer is too slow if nothing more arrives.
  net::Deadline deadline() const { return since_ + period_; }

 private:
  std::uint64_t bytes_;
  net::Timeout period_;
  net::Deadline since_;
  std::uint64_t counted_ = 0;
};

// The moment by which a signed document with this size limit, requested at
// `start`, must have arrived whole.
net::Deadline document_deadline(const TransferLimits& limits, std::int64_t limit,
                                net::Deadline start);

}  // namespace pallion
