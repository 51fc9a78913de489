#include "support/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/thread_shortage.hpp"

namespace pallion {
namespace {

// Tasks that report their start and then wait until the test lets them go,
// so that which tasks run at a given moment is decided by the test alone.
class Gates {
 public:
  void started(int task) {
    std::lock_guard guard(mutex_);
    started_.insert(task);
    // Workers and the test thread wait on the same condition variable for different things, so
    // waking just one could pick a waiter whose condition is still false.
    changed_.notify_all();
  }
  void wait_open(int task) {
    std::unique_lock guard(mutex_);
    // Opened numbers stay in the set, so a task that arrives after its gate was opened passes at
    // once.
    changed_.wait(guard, [&] { return open_.count(task) > 0; });
  }
  void open(int task) {
    std::lock_guard guard(mutex_);
    open_.insert(task);
    changed_.notify_all();
  }
  // Waits until exactly `count` tasks have started, then gives them.
  std::set<int> started_when(std::size_t count) {
    std::unique_lock guard(mutex_);
    changed_.wait(guard, [&] { return started_.size() >= count; });
    // Give a task that should not start a moment to do so wrongly.
    changed_.wait_for(guard, std::chrono::milliseconds(50), [&] { return false; });
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<int> started_;
  std::set<int> open_;
};

TEST(ThreadPool, Submit_TakesTasksInQueueOrderAndNeverRunsMoreThanItsThreads) {
  // Declared before the pool so that it is destroyed after it, since the tasks hold a reference to
  // it.
  Gates gates;
  ThreadPool pool(2);
  std::vector<std::future<void>> results;
  for (int task = 1; task <= 4; ++task) {
    results.push_back(pool.submit([&gates, task] {
      gates.started(task);
      gates.wait_open(task);
    }));
  }
  EXPECT_EQ(gates.started_when(2), (std::set<int>{1, 2}));
  // Opening 2 while 1 still blocks frees exactly one thread, which must then take 3 and leave 4
  // queued.
  gates.open(2);
  EXPECT_EQ(gates.started_when(3), (std::set<int>{1, 2, 3}));
  gates.open(1);
  EXPECT_EQ(gates.started_when(4), (std::set<int>{1, 2, 3, 4}));
  gates.open(3);
  gates.open(4);
  for (auto& result : results) result.get();
  EXPECT_EQ(pool.thread_count(), 2u);
}

TEST(ThreadPool, Submit_CarriesEachResultAndFailureToItsOwnFuture) {
  ThreadPool pool(3);
  std::vector<std::future<int>> results;
  for (int task = 0; task < 9; ++task) {
    results.push_back(pool.submit([task] {
      if (task == 4) throw std::runtime_error("task 4 failed");
      return task * task;
    }));
  }
  for (int task = 0; task < 9; ++task) {
    if (task == 4) {
      EXPECT_THROW(
          {
            try {
              results[task].get();
            } catch (const std::runtime_error& failure) {
              EXPECT_STREQ(failure.what(), "task 4 failed");
              // Thrown again so that EXPECT_THROW, which checks the type, still sees the exception
              // after its text was compared.
              throw;
            }
          },
          std::runtime_error);
    } else {
      EXPECT_EQ(results[task].get(), task * task);
    }
  }
}

TEST(ThreadPool, Finish_RunsEveryQueuedTaskBeforeJoining) {
  std::atomic<int> ran{0};
  {
    // A single thread and tasks of 1 ms let the queue build up, so finish has waiting work to run.
    ThreadPool pool(1);
    for (int task = 0; task < 20; ++task) {
      pool.submit([&ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
      });
    }
    pool.finish();
    EXPECT_EQ(ran.load(), 20);
    EXPECT_THROW(pool.submit([] {}), std::logic_error);
  }
}

TEST(ThreadPool, Destructor_RunsTasksWhoseFuturesWereDropped) {
  std::atomic<int> ran{0};
  {
    ThreadPool pool(2);
    for (int task = 0; task < 10; ++task) {
      (void)pool.submit([&ran] { ++ran; });
    }
  }
  EXPECT_EQ(ran.load(), 10);
}

// A system out of threads: a pool that runs one keeps its tasks for it, and
// a pool that runs none says so and keeps nothing it cannot run.
TEST(ThreadPool, Submit_WhenNoMoreThreadsStartTheRunningOnesTakeTheTasks) {
  if (!testbench::ThreadShortage::possible()) GTEST_SKIP() << "no thread shortage here";
  Gates gates;
  ThreadPool pool(3);
  // Lets the first task end however the test does, before the pool joins.
  struct OpenOnExit {
    Gates& gates;
    ~OpenOnExit() { gates.open(0); }
  } open_on_exit{gates};
  std::vector<std::future<int>> results;
  results.push_back(pool.submit([&gates] {
    gates.started(0);
    gates.wait_open(0);
    return 0;
  }));
  gates.started_when(1);
  {
    testbench::ThreadShortage shortage;
    for (int task = 1; task < 4; ++task) results.push_back(pool.submit([task] { return task; }));
    ThreadPool empty(2);
    EXPECT_THROW(empty.submit([] { return 0; }), std::system_error);
  }
  gates.open(0);
  for (int task = 0; task < 4; ++task) EXPECT_EQ(results[task].get(), task);
  EXPECT_EQ(pool.thread_count(), 1u);
}

TEST(ThreadPool, Constructor_RefusesZeroThreads) {
  EXPECT_THROW(ThreadPool(0), std::invalid_argument);
}

}  // namespace
}  // namespace pallion
