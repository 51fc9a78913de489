#include "support/thread_pool.hpp"

#include <stdexcept>
#include <system_error>

namespace pallion {

ThreadPool::ThreadPool(std::size_t max_threads) : max_threads_(max_threads) {
  if (max_threads == 0) throw std::invalid_argument("a thread pool needs at least one thread");
}

ThreadPool::~ThreadPool() {
  finish();
}

void ThreadPool::enqueue(std::function<void()> job) {
  bool start_thread = false;
  {
    std::lock_guard guard(mutex_);
    if (finishing_) throw std::logic_error("task submitted to a finished thread pool");
    queue_.push_back(std::move(job));
    // A new thread only when every running one is busy: a pool fed one
    // task at a time keeps a single thread.
    start_thread = idle_ < queue_.size() && threads_.size() < max_threads_;
  }
  if (start_thread && start_worker()) return;
  ready_.notify_one();
}

// A system out of threads for the moment (EAGAIN) leaves a pool that already
// runs one at the size it has: the queued task waits for a running thread.
// A pool with none gives the task back and reports the failure.
bool ThreadPool::start_worker() {
  try {
    threads_.emplace_back([this] { work(); });
    return true;
  } catch (const std::system_error&) {
    if (!threads_.empty()) return false;
    std::lock_guard guard(mutex_);
    queue_.pop_back();
    throw;
  }
}

void ThreadPool::finish() {
  {
    std::lock_guard guard(mutex_);
    finishing_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

// Jobs are packaged tasks: a task's failure is stored in its future, so
// nothing thrown by a task reaches this loop.
void ThreadPool::work() {
  std::unique_lock guard(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(guard, [this] { return finishing_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;
    auto job = std::move(queue_.front());
    queue_.pop_front();
    guard.unlock();
    job();
    guard.lock();
  }
}

}  // namespace pallion
