#pragma once

#include <filesystem>

#include "engine/transaction_journal.hpp"

// The launcher's folder while a self-update swaps it: its two parts, the
// executable Pallion.exe and the runtime folder _launcher, under the names in
// use, the new copies waiting beside them (".new") and the old runtime folder
// set aside (".old").
//
// The swap copies the new runtime folder to "_launcher.new" and the new
// executable to "Pallion.exe.new.tmp", forces both to storage, and renames
// the executable's copy to "Pallion.exe.new": from then on both new copies
// are known whole, and the swap is committed. It then moves the runtime
// folder aside, moves the new one in, and last renames the new executable
// over the old one, so that the executable the player starts is never
// missing. Every state on the way is told apart by the names present alone,
// so a swap stopped at any moment (a crash, a power loss) can be made whole
// again by `repair_launcher_folder`, also at the start of the launcher, whose
// runtime folder may be the part that is missing.
//
// Runs on the thread that starts the process or swaps the launcher, under
// the launcher folder's lock (launcher_folder_lock.hpp).
namespace pallion {

struct LauncherFolder {
  explicit LauncherFolder(const std::filesystem::path& target);

  std::filesystem::path exe, exe_new, exe_copy, exe_old;
  std::filesystem::path dir, dir_new, dir_old;
  std::filesystem::path lock;  // held by a swap and by the start's repair
};

// Makes a folder that a stopped swap left whole again. Before the commit the
// new copies are incomplete and are removed; after it, until the new
// executable has taken its place, the swap is undone: the old runtime folder
// comes back from "_launcher.old" and the new copies go, never replacing the
// executable, which may be the running one. Once the new executable is in
// place only the old parts are left to delete (a failure to delete them is
// ignored). A runtime folder missing for any other reason comes back from
// "_launcher.old". Does nothing in a folder without any of these names.
// Throws the file system's failure when a rename fails; the folder is then
// left in a state that the next repair takes up. `after_step` is called
// after each step that changes the disk.
void repair_launcher_folder(const std::filesystem::path& target, const StepHook& after_step = {});

// Whether any name that only a swap makes is in the folder: a new copy or
// an old part set aside.
bool swap_names_present(const std::filesystem::path& target);

// Whether anything is at `path`, looked at without following a link.
bool entry_exists(const std::filesystem::path& path);

}  // namespace pallion
