// Blocks of neighbouring indices on a few threads: every index once, progress
// on the calling thread, and the failure a loop in index order would meet.
#include "support/parallel_blocks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pallion {
namespace {

// A run over count indices, cut into blocks of at most block indices and spread over the given
// number of threads.
struct Shape {
  std::size_t count, block, threads;
};

// Collects the blocks that were run. Work is called from several threads at once, so both methods
// take the lock, and blocks() returns a copy that can be read without it.
class Record {
 public:
  void ran(std::size_t begin, std::size_t end) {
    std::lock_guard guard(lock_);
    blocks_.emplace_back(begin, end);
  }
  std::vector<std::pair<std::size_t, std::size_t>> blocks() {
    std::lock_guard guard(lock_);
    return blocks_;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::size_t, std::size_t>> blocks_;
};

TEST(RunBlocks, EveryIndexOnceInBlocks_ProgressOnTheCallingThreadUpToTheCount) {
  // Covers no index at all, a count smaller than one block, and counts that do not divide evenly:
  // 1000 in blocks of 7 makes 142 full blocks and a last one of 6.
  for (const Shape shape : {Shape{0, 8, 4}, Shape{1, 128, 4}, Shape{5, 10, 4}, Shape{1000, 7, 4},
                            Shape{1000, 7, 1}, Shape{300, 128, 2}, Shape{64, 1, 16}}) {
    SCOPED_TRACE(std::to_string(shape.count) + " in blocks of " + std::to_string(shape.block) +
                 " on " + std::to_string(shape.threads));
    Record record;
    std::vector<std::size_t> told;
    std::set<std::thread::id> telling;
    run_blocks(
        shape.count, shape.block, shape.threads,
        [&](std::size_t begin, std::size_t end) { record.ran(begin, end); },
        [&](std::size_t done) {
          told.push_back(done);
          telling.insert(std::this_thread::get_id());
        });
    // One counter per index, so an index that was skipped shows as 0 and one that was run twice as
    // 2.
    std::vector<int> times(shape.count, 0);
    for (const auto& [begin, end] : record.blocks()) {
      EXPECT_EQ(begin % shape.block, 0u);
      EXPECT_LE(end - begin, shape.block);
      for (std::size_t index = begin; index < end; ++index) ++times[index];
    }
    EXPECT_EQ(times, std::vector<int>(shape.count, 1));
    // With nothing to do progress is not told. Leaving here also keeps told.back() away from an
    // empty vector.
    if (shape.count == 0) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    // Progress comes from this thread alone, which is why told and telling need no lock.
    EXPECT_EQ(telling, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), shape.count);
  }
}

// A later block that fails first is not the failure thrown when an earlier
// block fails too: the earlier one is what a loop in order would have met.
TEST(RunBlocks, ThrowsTheLowestFailingBlockOnceEveryBlockBeforeItRan) {
  std::mutex lock;
  std::condition_variable changed;
  bool later_failed = false;
  Record record;
  const auto work = [&](std::size_t begin, std::size_t end) {
    record.ran(begin, end);
    if (begin == 700) {
      std::lock_guard guard(lock);
      later_failed = true;
      changed.notify_all();
      throw std::runtime_error("block 700");
    }
    if (begin == 300) {
      std::unique_lock guard(lock);
      // Holds block 300 back until block 700 has failed, which fixes the order of the two
      // failures. The condition is checked before waiting, so a notification sent earlier is not
      // lost. It needs a second thread to reach 700 meanwhile.
      changed.wait(guard, [&] { return later_failed; });
      throw std::runtime_error("block 300");
    }
  };
  try {
    run_blocks(1000, 10, 4, work, [](std::size_t) {});
    FAIL() << "no failure thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "block 300");
  }
  std::set<std::size_t> begun;
  for (const auto& block : record.blocks()) begun.insert(block.first);
  // The starts 0, 10 and so on up to 700 must all have been recorded. Blocks after 700 may or may
  // not have begun.
  for (std::size_t begin = 0; begin <= 700; begin += 10)
    EXPECT_TRUE(begun.contains(begin)) << begin;
}

TEST(RunBlocks, OnOneThreadAFailureStopsAtOnce) {
  Record record;
  const auto work = [&](std::size_t begin, std::size_t end) {
    record.ran(begin, end);
    if (begin == 20) throw std::runtime_error("block 20");
  };
  std::vector<std::size_t> told;
  EXPECT_THROW(run_blocks(100, 10, 1, work, [&](std::size_t done) { told.push_back(done); }),
               std::runtime_error);
  // Blocks 0, 10 and 20 were started. The third threw, so progress was told after the first two
  // only, as 10 and 20.
  EXPECT_EQ(record.blocks().size(), 3u);
  EXPECT_EQ(told, (std::vector<std::size_t>{10, 20}));
}

// The caller's progress may fail (a cancelled run): that failure is thrown,
// once, and progress is not told again.
TEST(RunBlocks, AFailingProgressIsThrownAndNotToldAgain) {
  std::size_t calls = 0;
  const auto progress = [&](std::size_t) {
    ++calls;
    throw std::logic_error("cancelled");
  };
  for (const std::size_t threads : {1, 2}) {
    // Reset for each thread count, so that the check below counts a single run.
    calls = 0;
    EXPECT_THROW(run_blocks(
                     10000, 1, threads, [](std::size_t, std::size_t) {}, progress),
                 std::logic_error);
    EXPECT_EQ(calls, 1u);
  }
}

}  // namespace
}  // namespace pallion
