#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

// A first-in-first-out queue with many producers and one consumer that never
// blocks: the consumer polls with try_pop. Any thread may push.
namespace pallion {

template <typename Event>
class EventQueue {
 public:
  void push(Event event) {
    std::lock_guard guard(mutex_);
    events_.push_back(std::move(event));
  }

  std::optional<Event> try_pop() {
    std::lock_guard guard(mutex_);
    if (events_.empty()) return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  bool empty() const {
    std::lock_guard guard(mutex_);
    return events_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Event> events_;
};

}  // namespace pallion
