/*
 * Splits an index range into blocks and runs them on pool threads while the calling thread reports
 * progress. Workers claim blocks in increasing order from one shared object and record there how
 * each block ended. The caller sleeps on that object's condition variable until there is progress
 * to tell or the last worker has left. A single block or thread needs none of this and runs as a
 * plain loop on the caller.
 */
#include "support/parallel_blocks.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "support/thread_pool.hpp"

namespace pallion {

namespace {

void run_in_order(std::size_t count, std::size_t block,
                  const std::function<void(std::size_t, std::size_t)>& work,
                  const std::function<void(std::size_t)>& progress) {
  for (std::size_t begin = 0; begin < count; begin += block) {
    const std::size_t end = std::min(count, begin + block);
    work(begin, end);
    progress(end);
  }
}

// What the threads share; every field is guarded by `lock`.
class Blocks {
 public:
  Blocks(std::size_t count, std::size_t block, std::size_t workers)
      : count_(count), block_(block), running_(workers) {}

  // Runs blocks until none is left to begin.
  void work_through(const std::function<void(std::size_t, std::size_t)>& work) {
    std::size_t begin = 0;
    while (take(begin)) {
      const std::size_t end = std::min(count_, begin + block_);
      try {
        work(begin, end);
        ended(end - begin);
      } catch (...) {
        failed(begin, std::current_exception());
      }
    }
    std::lock_guard guard(lock_);
    --running_;
    changed_.notify_all();
  }

  // Calls `progress` on this thread as blocks end, until every worker
  // stopped; then throws what must be thrown. Once anything failed, no more
  // progress is told: a loop in order would have stopped there.
  void wait(const std::function<void(std::size_t)>& progress) {
    std::unique_lock guard(lock_);
    std::size_t reported = 0;
    std::exception_ptr progress_failure;
    // Totals are compared, so blocks that end while progress is running are told together in one
    // later call.
    const auto news = [&] { return !failure_ && !progress_failure && done_ != reported; };
    for (;;) {
      changed_.wait(guard, [&] { return running_ == 0 || news(); });
      if (!news()) break;
      reported = done_;
      // Unlocked, so that workers can go on claiming and ending blocks while progress runs.
      guard.unlock();
      try {
        progress(reported);
      } catch (...) {
        progress_failure = std::current_exception();
      }
      guard.lock();
      if (progress_failure) stopped_ = true;
    }
    if (failure_) std::rethrow_exception(failure_);
    if (progress_failure) std::rethrow_exception(progress_failure);
  }

 private:
  bool take(std::size_t& begin) {
    std::lock_guard guard(lock_);
    // A failed block's start lies below next_, so one failure ends the handing out; blocks already
    // begun run on.
    if (stopped_ || next_ >= count_ || next_ > failed_at_) return false;
    begin = next_;
    next_ += block_;
    return true;
  }

  void ended(std::size_t indices) {
    std::lock_guard guard(lock_);
    done_ += indices;
    changed_.notify_all();
  }

  void failed(std::size_t begin, std::exception_ptr failure) {
    std::lock_guard guard(lock_);
    // If the blocks at 0 and 4 both fail, the failure at 0 is kept, whichever arrives first.
    if (begin < failed_at_) {
      failed_at_ = begin;
      failure_ = std::move(failure);
    }
  }

  const std::size_t count_;
  const std::size_t block_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t next_ = 0;
  std::size_t done_ = 0;
  std::size_t running_;  // workers not yet out of work_through
  std::size_t failed_at_ = static_cast<std::size_t>(-1);
  std::exception_ptr failure_;
  bool stopped_ = false;
};

}  // namespace

void run_blocks(std::size_t count, std::size_t block, std::size_t threads,
                const std::function<void(std::size_t begin, std::size_t end)>& work,
                const std::function<void(std::size_t done)>& progress) {
  block = std::max<std::size_t>(block, 1);
  // Rounds up: 10 indices in blocks of 4 give 13 / 4 = 3 blocks, so at most 3 threads are used.
  const std::size_t blocks = (count + block - 1) / block;
  threads = std::min(threads, blocks);
  if (threads <= 1) return run_in_order(count, block, work, progress);
  // Declared before the pool, so that the pool's destructor joins the threads while this object
  // still exists.
  Blocks shared(count, block, threads);
  ThreadPool pool(threads);
  for (std::size_t thread = 0; thread < threads; ++thread)
    pool.submit([&shared, &work] { shared.work_through(work); });
  shared.wait(progress);
  pool.finish();
}

}  // namespace pallion
