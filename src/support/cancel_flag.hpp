#pragma once

#include <atomic>
#include <memory>

// A flag one thread sets (the window, on close) and any engine thread tests.
// Shared by pointer because the window and the engine's threads outlive each
// other's frames in either order.
namespace pallion {

class CancelFlag {
 public:
  void set() { flag_.store(true, std::memory_order_release); }
  void clear() { flag_.store(false, std::memory_order_release); }
  bool is_set() const { return flag_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> flag_{false};
};

using CancelFlagPtr = std::shared_ptr<CancelFlag>;

}  // namespace pallion
