#include "engine/install_launcher.hpp"

#include "engine/engine_constants.hpp"
#include "engine/launcher_folder.hpp"
#include "engine/launcher_folder_lock.hpp"
#include "engine/transaction_journal.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_times.hpp"
#include "platform/path_rename.hpp"
#include "support/durable_file.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds SWAP_PATIENCE{60};

// The new copies are complete and on storage before either takes its part's
// place: a crash then finds an old or a new part under each name, never a
// partial one.
void sync_tree(const fs::path& root) {
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_symlink()) continue;
    if (entry.is_directory())
      sync_directory(entry.path());
    else if (entry.is_regular_file())
      sync_path(entry.path());
  }
  sync_directory(root);
}

// Both copies whole and on storage, then the executable's copy renamed to
// its ".new" name: the commit, after which a repair knows both copies whole.
void copy_new_parts(const fs::path& stage, const LauncherFolder& f, const StepHook& after_step) {
  copy_tree(stage / "_launcher", f.dir_new);
  step_done(after_step);
  sync_tree(f.dir_new);
  step_done(after_step);
  copy_file_with_times(stage / LAUNCHER, f.exe_copy);
  step_done(after_step);
  sync_path(f.exe_copy);
  step_done(after_step);
  sync_directory(f.exe.parent_path());
  step_done(after_step);
  platform::rename_path(f.exe_copy, f.exe_new);
  step_done(after_step);
  sync_directory(f.exe.parent_path());
  step_done(after_step);
}

// The runtime folder first, forced to storage before the executable, the
// part the player starts, changes last: with a single rename over the old
// one, so that it is never missing.
void place_new_parts(const LauncherFolder& f, const StepHook& after_step) {
  if (entry_exists(f.dir)) {
    platform::rename_path(f.dir, f.dir_old);
    step_done(after_step);
  }
  platform::rename_path(f.dir_new, f.dir);
  step_done(after_step);
  sync_directory(f.exe.parent_path());
  step_done(after_step);
  platform::rename_path(f.exe_new, f.exe);
  step_done(after_step);
  sync_directory(f.exe.parent_path());
  step_done(after_step);
}

// Puts the old launcher back after a failure, ignoring failures of its own:
// the swap's failure is the one reported, and whatever this leaves is taken
// up by the repair at the next start.
void roll_back(const fs::path& target, const StepHook& after_step) {
  try {
    repair_launcher_folder(target, after_step);
  } catch (const std::exception&) {
  }
}

}  // namespace

void copy_file_with_times(const fs::path& from, const fs::path& to) {
  platform::copy_file_replacing(from, to);
  platform::set_modified_time_ns(to, platform::modified_time_ns(from));
}

void copy_tree(const fs::path& from, const fs::path& to) {
  fs::create_directory(to, from);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator();
       ++it) {
    fs::path target = to / it->path().lexically_relative(from);
    if (it->is_directory() && !it->is_symlink())
      fs::create_directory(target, it->path());
    else
      copy_file_with_times(it->path(), target);
  }
}

void install_launcher(const fs::path& stage, const fs::path& target, const StepHook& after_step) {
  const LauncherFolder f(target);
  // A start's repair takes moments; one that holds the folder longer is
  // stuck, and the swap fails before anything moves.
  const LauncherFolderLock lock = lock_launcher_folder(target, SWAP_PATIENCE);
  // The message names no path: a narrow one may not hold a Windows name.
  if (!lock) throw std::runtime_error("another launcher holds the launcher folder's lock");
  // What an earlier swap left: a stopped one is undone first, then its old
  // parts go, before anything of this swap moves.
  repair_launcher_folder(target, after_step);
  if (entry_exists(f.exe_old)) fs::remove(f.exe_old);
  fs::remove_all(f.dir_old);
  step_done(after_step);
  try {
    copy_new_parts(stage, f, after_step);
    place_new_parts(f, after_step);
  } catch (...) {
    roll_back(target, after_step);
    throw;
  }
  std::error_code ignored;
  fs::remove_all(f.dir_old, ignored);
  step_done(after_step);
}

}  // namespace pallion
