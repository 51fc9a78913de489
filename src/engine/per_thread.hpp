#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace pallion {

// One value of T per thread for one owner object, made on the thread's
// first use. Unlike `thread_local`, each owner (each Updater) has its own
// set, and the values live as long as the owner, not the thread.
//
// Thread-safety: any thread may call get() at any time; the value it gets
// is its own and needs no lock while only that thread uses it. A thread id
// that the system reuses after its thread ended finds the old value; the
// old thread no longer touches it, so it passes whole to the new one.
template <class T>
class PerThread {
 public:
  // This thread's value; `created` tells whether this call made it.
  std::shared_ptr<T> get(bool* created = nullptr) {
    std::lock_guard guard(mutex_);
    auto& slot = values_[std::this_thread::get_id()];
    if (created != nullptr) *created = !slot;
    if (!slot) slot = std::make_shared<T>();
    return slot;
  }

 private:
  std::mutex mutex_;
  std::map<std::thread::id, std::shared_ptr<T>> values_;
};

}  // namespace pallion
