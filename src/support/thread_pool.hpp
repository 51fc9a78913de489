#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// A pool of at most N threads that run queued tasks in the order they were
// queued. Each task's result, or the failure it raised, comes back through
// its own std::future, so the submitting thread collects results in queue
// order and no failure is lost on a pool thread.
//
// Threads: submit() and finish() are called by the one thread that owns the
// pool; the tasks run on the pool's threads. Threads are started as tasks
// arrive, never more than N. Destroying the pool runs every queued task and
// joins its threads (finish()); futures that nobody collects drop their
// failures with them.
namespace pallion {

class ThreadPool {
 public:
  explicit ThreadPool(std::size_t max_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  template <class Task>
  auto submit(Task task) -> std::future<std::invoke_result_t<Task&>> {
    using Result = std::invoke_result_t<Task&>;
    auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
    auto result = packaged->get_future();
    enqueue([packaged] { (*packaged)(); });
    return result;
  }

  // Runs every task still queued, then joins the threads. Tasks submitted
  // afterwards are refused with std::logic_error.
  void finish();

  std::size_t thread_count() const { return threads_.size(); }

 private:
  void enqueue(std::function<void()> job);
  bool start_worker();
  void work();

  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  std::size_t idle_ = 0;                     // guarded by mutex_
  bool finishing_ = false;                   // guarded by mutex_
  std::vector<std::thread> threads_;         // owner thread only
};

}  // namespace pallion
