#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/transaction_journal.hpp"
#include "platform/install_lock.hpp"

// The launcher folder's own lock, "Pallion.exe.lock" beside the executable.
// Every start repairs the folder that a stopped swap left, and a player who
// starts the launcher again while a swap is under way (the old window gone,
// the new one not yet there) would have that repair undo the swap's renames
// as the swap makes them, leaving an executable with the other launcher's
// runtime folder or with none. The swap and the start's repair hold this
// lock, so each finds the folder as the other left it whole. It is a lock of
// its own, not the install lock: the launcher's folder need not be the
// install folder, and the old launcher may still hold the install lock while
// the swap waits for it to end.
//
// Any thread may take it; the lock belongs to the object that holds it.
namespace pallion {

using LauncherFolderLock = std::unique_ptr<platform::LockedFile>;

// Tries until the lock is had, for at most `patience`; gives an empty lock
// when another holder kept it that long. `waiting` is called once, when the
// first try finds it held. Throws std::system_error when the lock's file
// cannot be made or opened.
LauncherFolderLock lock_launcher_folder(const std::filesystem::path& target,
                                        std::chrono::milliseconds patience,
                                        const std::function<void()>& waiting = {});

// The start's repair, once no swap runs in the folder. When a swap holds the
// folder longer than the repair waits, the repair is left to the next start
// (the swap, if it stops, leaves names that it takes up). In a folder where
// the lock's file cannot be made, no swap can run either; the repair runs
// there unguarded, as it would have to anyway.
void repair_launcher_folder_after_swaps(const std::filesystem::path& target,
                                        const std::function<void()>& waiting = {},
                                        const StepHook& after_step = {});

}  // namespace pallion
