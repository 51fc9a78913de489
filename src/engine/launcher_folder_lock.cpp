#include "engine/launcher_folder_lock.hpp"

#include <system_error>
#include <thread>

#include "engine/launcher_folder.hpp"

namespace pallion {

namespace {

// Longer than any swap takes: it copies one runtime folder.
constexpr std::chrono::seconds REPAIR_PATIENCE{60};
constexpr std::chrono::milliseconds RETRY_EVERY{25};

}  // namespace

LauncherFolderLock lock_launcher_folder(const std::filesystem::path& target,
                                        std::chrono::milliseconds patience,
                                        const std::function<void()>& waiting) {
  const auto until = std::chrono::steady_clock::now() + patience;
  bool told = false;
  for (;;) {
    try {
      return std::make_unique<platform::LockedFile>(LauncherFolder(target).lock);
    } catch (const platform::LockHeld&) {
      if (std::chrono::steady_clock::now() >= until) return nullptr;
    }
    if (!told && waiting) waiting();
    told = true;
    std::this_thread::sleep_for(RETRY_EVERY);
  }
}

void repair_launcher_folder_after_swaps(const std::filesystem::path& target,
                                        const std::function<void()>& waiting,
                                        const StepHook& after_step) {
  // A folder with none of a swap's names has nothing to repair, and a swap
  // that begins after this look finds it untouched: no lock, and no lock
  // file in a folder that never had a swap.
  if (!swap_names_present(target)) return;
  LauncherFolderLock lock;
  try {
    lock = lock_launcher_folder(target, REPAIR_PATIENCE, waiting);
    if (!lock) return;
  } catch (const std::system_error&) {
  }
  repair_launcher_folder(target, after_step);
}

}  // namespace pallion
