#pragma once

#include <atomic>
#include <memory>
#include <utility>

// A value that a background thread replaces as a whole while the window
// thread reads it every frame. Copies share one cell, so a detached thread
// keeps the cell alive by holding a copy: it may finish after the window has
// gone and still write into memory that exists.
//
// Any thread may load or store.
namespace pallion::launcher::gui {

template <typename T>
class SharedValue {
 public:
  SharedValue() = default;
  explicit SharedValue(T initial) { store(std::move(initial)); }

  // The current value, or null when none was ever stored.
  std::shared_ptr<const T> load() const { return cell_->load(); }
  void store(T value) { cell_->store(std::make_shared<const T>(std::move(value))); }

 private:
  std::shared_ptr<std::atomic<std::shared_ptr<const T>>> cell_ =
      std::make_shared<std::atomic<std::shared_ptr<const T>>>();
};

}  // namespace pallion::launcher::gui
