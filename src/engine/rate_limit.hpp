#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "support/cancel_flag.hpp"

// The player's download rate limit, one per run, shared by every download
// thread. Bytes are granted in pieces of a hundredth of a second's worth,
// one after another on a single schedule at the limit, and a thread reads no
// more than it was granted; so the grants of any one second hold at most the
// limit plus one piece, however many threads share it. Where the bytes land
// a read later, a second may also see the pieces still in flight, one per
// thread: 7 % at most with six.
//
// Thread-safety: every member may be called from any thread at once.
namespace pallion {

// The clock and the sleep a limit waits with; tests substitute both.
struct RateTiming {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::nanoseconds)> sleep;
};

// What one acquire hands out: the bytes, and where its time ends on the
// schedule.
struct RateGrant {
  std::size_t bytes = 0;
  std::chrono::steady_clock::time_point end{};
};

class RateLimit {
 public:
  // `bytes_per_second` must be positive.
  explicit RateLimit(std::int64_t bytes_per_second, RateTiming timing = {});

  std::int64_t bytes_per_second() const { return rate_; }
  // The most bytes one grant gives.
  std::size_t piece() const { return piece_; }

  // Waits until the next min(wanted, piece()) bytes fit the limit and
  // grants that count, which the caller may then read. Throws Cancelled
  // when `cancel` is set while it waits.
  RateGrant acquire(std::size_t wanted, const CancelFlag& cancel);

  // Gives back the part of `grant` that the read did not use, as long as no
  // later grant has been made: time handed out after it cannot be taken
  // back without letting the next grants overlap those.
  void refund(const RateGrant& grant, std::size_t unused);

 private:
  std::chrono::nanoseconds span_of(std::size_t bytes) const;

  const std::int64_t rate_;
  const std::size_t piece_;
  const RateTiming timing_;
  std::mutex lock_;
  std::chrono::steady_clock::time_point next_{};  // guarded by lock_
};

}  // namespace pallion
