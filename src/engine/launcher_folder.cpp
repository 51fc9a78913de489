#include "engine/launcher_folder.hpp"

#include <string>
#include <system_error>

#include "engine/engine_constants.hpp"
#include "engine/transaction_journal.hpp"
#include "platform/path_rename.hpp"
#include "support/durable_file.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

fs::path beside(const fs::path& path, const char* suffix) {
  fs::path named = path;
  named += suffix;
  return named;
}

// Undoes a committed swap whose executable is not in place yet, in steps
// that each leave a state this repair takes up again: the new runtime folder
// back under its copy's name, the old one back in use, forced to storage,
// and only then the commit withdrawn.
void undo_committed(const LauncherFolder& f, const StepHook& after_step) {
  // Beside neither copy, the folder in use is the new one, already moved in.
  if (entry_exists(f.dir) && !entry_exists(f.dir_new)) {
    platform::rename_path(f.dir, f.dir_new);
    step_done(after_step);
  }
  if (!entry_exists(f.dir) && entry_exists(f.dir_old)) {
    platform::rename_path(f.dir_old, f.dir);
    step_done(after_step);
  }
  sync_directory(f.dir.parent_path());
  step_done(after_step);
  fs::remove(f.exe_new);
  step_done(after_step);
}

bool remove_if_there(const fs::path& path, const StepHook& after_step) {
  if (!entry_exists(path) || fs::remove_all(path) == 0) return false;
  step_done(after_step);
  return true;
}

// A part missing for any other reason comes back from its old copy.
bool restore_from_old(const fs::path& live, const fs::path& old, const StepHook& after_step) {
  if (entry_exists(live) || !entry_exists(old)) return false;
  platform::rename_path(old, live);
  step_done(after_step);
  return true;
}

}  // namespace

LauncherFolder::LauncherFolder(const fs::path& target)
    : exe(target / LAUNCHER),
      exe_new(beside(exe, ".new")),
      exe_copy(beside(exe, ".new.tmp")),
      exe_old(beside(exe, ".old")),
      dir(target / "_launcher"),
      dir_new(beside(dir, ".new")),
      dir_old(beside(dir, ".old")),
      lock(beside(exe, ".lock")) {}

bool entry_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

bool swap_names_present(const fs::path& target) {
  const LauncherFolder f(target);
  for (const fs::path* name : {&f.exe_new, &f.exe_copy, &f.exe_old, &f.dir_new, &f.dir_old})
    if (entry_exists(*name)) return true;
  return false;
}

void repair_launcher_folder(const fs::path& target, const StepHook& after_step) {
  const LauncherFolder f(target);
  bool changed = false;
  if (entry_exists(f.exe_new)) {
    undo_committed(f, after_step);
    changed = true;
  }
  // Copies of a swap that never committed: whatever they hold is not known
  // whole.
  changed |= remove_if_there(f.exe_copy, after_step);
  changed |= remove_if_there(f.dir_new, after_step);
  changed |= restore_from_old(f.dir, f.dir_old, after_step);
  changed |= restore_from_old(f.exe, f.exe_old, after_step);
  if (changed) {
    sync_directory(target);
    step_done(after_step);
  }
  // What a finished swap could not delete; it stays for the next try when it
  // cannot go now (an old process still running from it).
  if (entry_exists(f.dir) && entry_exists(f.exe)) {
    std::error_code ignored;
    if (fs::remove_all(f.dir_old, ignored) > 0) step_done(after_step);
    if (fs::remove(f.exe_old, ignored)) step_done(after_step);
  }
}

}  // namespace pallion
