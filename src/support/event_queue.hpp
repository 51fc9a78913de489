#pragma once

#include <cstddef>
#include <deque>
#include <functional>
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
    std::function<void()> listener;
    {
      std::lock_guard guard(mutex_);
      events_.push_back(std::move(event));
      listener = listener_;
    }
    if (listener) listener();
  }

  // Called on the pushing thread after every push, outside the queue's lock,
  // so that a consumer that sleeps between its polls can be woken. Set it
  // before the producers start.
  void set_listener(std::function<void()> listener) {
    std::lock_guard guard(mutex_);
    listener_ = std::move(listener);
  }

  // Puts `event`, or puts it in the place of the newest queued event when
  // `superseded(newest)` says the new one makes that one worthless. Progress
  // that nobody has seen yet is worth only its latest value, so a consumer
  // that drains seldom (or only at the end) never finds more than a handful
  // of events waiting.
  template <typename Superseded>
  void push_replacing(Event event, Superseded superseded) {
    std::lock_guard guard(mutex_);
    if (!events_.empty() && superseded(events_.back())) {
      events_.back() = std::move(event);
    } else {
      events_.push_back(std::move(event));
    }
  }

  std::size_t size() const {
    std::lock_guard guard(mutex_);
    return events_.size();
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
  std::function<void()> listener_;
};

}  // namespace pallion
