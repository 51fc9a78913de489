#include "engine/rate_limit.hpp"

#include <algorithm>
#include <thread>

#include "engine/update_error.hpp"

namespace pallion {
namespace {

// How long a waiting thread sleeps at most before it looks at the cancel
// flag again.
constexpr std::chrono::milliseconds CANCEL_CHECK{50};

RateTiming filled(RateTiming timing) {
  if (!timing.now) timing.now = [] { return std::chrono::steady_clock::now(); };
  if (!timing.sleep)
    timing.sleep = [](std::chrono::nanoseconds span) { std::this_thread::sleep_for(span); };
  return timing;
}

}  // namespace

RateLimit::RateLimit(std::int64_t bytes_per_second, RateTiming timing)
    : rate_(std::max<std::int64_t>(bytes_per_second, 1)),
      piece_(static_cast<std::size_t>(std::max<std::int64_t>(rate_ / 100, 1))),
      timing_(filled(std::move(timing))) {}

std::chrono::nanoseconds RateLimit::span_of(std::size_t bytes) const {
  return std::chrono::nanoseconds(
      static_cast<std::int64_t>(static_cast<double>(bytes) * 1e9 / static_cast<double>(rate_)));
}

RateGrant RateLimit::acquire(std::size_t wanted, const CancelFlag& cancel) {
  RateGrant grant{.bytes = std::min(wanted, piece_), .end = {}};
  std::chrono::steady_clock::time_point start;
  {
    std::lock_guard guard(lock_);
    // An idle schedule starts again now: time nobody used is not saved up
    // for a burst later.
    start = std::max(next_, timing_.now());
    next_ = grant.end = start + span_of(grant.bytes);
  }
  for (auto now = timing_.now(); now < start; now = timing_.now()) {
    if (cancel.is_set()) throw Cancelled();
    timing_.sleep(std::min<std::chrono::nanoseconds>(start - now, CANCEL_CHECK));
  }
  if (cancel.is_set()) throw Cancelled();
  return grant;
}

void RateLimit::refund(const RateGrant& grant, std::size_t unused) {
  if (unused == 0) return;
  std::lock_guard guard(lock_);
  if (next_ == grant.end) next_ -= span_of(std::min(unused, grant.bytes));
}

}  // namespace pallion
