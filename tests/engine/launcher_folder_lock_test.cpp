#include "engine/launcher_folder_lock.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "engine/install_launcher.hpp"
#include "engine/launcher_folder.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testbench::read_file_text;
using testbench::write_file_bytes;

// Flags that one thread raises and another waits for.
class Signals {
 public:
  void raise(const char* name) {
    {
      std::lock_guard guard(mutex_);
      raised_.insert(name);
    }
    changed_.notify_all();
  }
  bool raised(const char* name) {
    std::lock_guard guard(mutex_);
    return raised_.contains(name);
  }
  // Waits until one of `names` is raised and gives it.
  std::string wait_for_any(std::initializer_list<const char*> names) {
    std::unique_lock guard(mutex_);
    std::string first;
    changed_.wait(guard, [&] {
      for (const char* name : names)
        if (raised_.contains(name)) return !(first = name).empty();
      return false;
    });
    return first;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> raised_;
};

struct Folders {
  TempFolder temp;
  fs::path target = temp.path() / "launcher", stage = temp.path() / "stage";

  Folders() {
    write_file_bytes(target / "Pallion.exe", "old exe");
    write_file_bytes(target / "_launcher" / "runtime.dll", "old runtime");
    write_file_bytes(stage / "Pallion.exe", "new exe");
    write_file_bytes(stage / "_launcher" / "runtime.dll", "new runtime");
  }
};

int swap_steps() {
  Folders folders;
  int steps = 0;
  install_launcher(folders.stage, folders.target, [&] { ++steps; });
  return steps;
}

// The player starts the launcher again while a swap is under way; that
// start's repair must not take the swap's half-made folder for a stopped
// swap's and undo it as the swap goes on.
TEST(LauncherFolderLock, AStartDuringASwapRepairsOnlyOnceTheSwapHasEnded) {
  const int steps = swap_steps();
  ASSERT_GT(steps, 5);
  for (int pause_at = 1; pause_at <= steps; ++pause_at) {
    Folders folders;
    Signals signals;
    int step = 0;
    std::string swap_failure;
    std::thread swap([&] {
      try {
        install_launcher(folders.stage, folders.target, [&] {
          if (++step != pause_at) return;
          signals.raise("swap paused");
          signals.wait_for_any({"go on"});
        });
      } catch (const std::exception& e) {
        swap_failure = e.what();
      }
    });
    signals.wait_for_any({"swap paused"});
    std::thread start([&] {
      repair_launcher_folder_after_swaps(
          folders.target, [&] { signals.raise("start waits"); },
          [&] { signals.raise("start changed the folder"); });
      signals.raise("start repaired");
    });
    // It waits, or finds nothing of a swap to repair and leaves the folder.
    const std::string first =
        signals.wait_for_any({"start waits", "start changed the folder", "start repaired"});
    EXPECT_NE(first, "start changed the folder") << "swap paused after step " << pause_at;
    signals.raise("go on");
    swap.join();
    start.join();
    EXPECT_EQ(swap_failure, "") << pause_at;
    EXPECT_FALSE(signals.raised("start changed the folder")) << pause_at;
    EXPECT_EQ(read_file_text(folders.target / "Pallion.exe"), "new exe") << pause_at;
    EXPECT_EQ(read_file_text(folders.target / "_launcher" / "runtime.dll"), "new runtime")
        << pause_at;
  }
}

// A start in a folder that no swap ever touched makes no lock file there.
TEST(LauncherFolderLock, AStartInAFolderWithoutASwapsNamesTakesNoLock) {
  Folders folders;
  repair_launcher_folder_after_swaps(folders.target);
  EXPECT_FALSE(fs::exists(LauncherFolder(folders.target).lock));
}

TEST(LauncherFolderLock, ASecondHolderWaitsForTheFirstOrGivesUpAfterItsPatience) {
  TempFolder temp;
  LauncherFolderLock first = lock_launcher_folder(temp.path(), 0ms);
  ASSERT_TRUE(first);
  EXPECT_FALSE(lock_launcher_folder(temp.path(), 0ms));

  Signals signals;
  LauncherFolderLock second;
  std::thread waiter(
      [&] { second = lock_launcher_folder(temp.path(), 600s, [&] { signals.raise("waiting"); }); });
  signals.wait_for_any({"waiting"});
  first.reset();
  waiter.join();
  EXPECT_TRUE(second);
}

}  // namespace
}  // namespace pallion
