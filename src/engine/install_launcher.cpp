#include "engine/install_launcher.hpp"

#include "engine/engine_constants.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

// Where the swap stands, so that the rollback undoes exactly what was done.
struct SwapState {
  fs::path exe, dir, old_exe, old_dir;
  bool had_exe = false;
  bool had_dir = false;
  bool exe_moved = false;
  bool dir_moved = false;
};

void move_aside_and_copy(SwapState& s, const fs::path& stage) {
  if (s.had_exe) {
    fs::rename(s.exe, s.old_exe);
    s.exe_moved = true;
  }
  if (s.had_dir) {
    fs::rename(s.dir, s.old_dir);
    s.dir_moved = true;
  }
  copy_tree(stage / "_launcher", s.dir);
  copy_file_with_times(stage / LAUNCHER, s.exe);
}

// The new copies go first, then the old launcher comes back under its own
// names. Every step is tried even when one before it failed, and the
// failure of the swap itself is the one reported: an old file that cannot
// be renamed back still lies under its ".old" name.
void roll_back(const SwapState& s) {
  std::error_code ignored;
  if (s.dir_moved || !s.had_dir) fs::remove_all(s.dir, ignored);
  if (s.exe_moved || !s.had_exe) fs::remove(s.exe, ignored);
  if (s.dir_moved) fs::rename(s.old_dir, s.dir, ignored);
  if (s.exe_moved) fs::rename(s.old_exe, s.exe, ignored);
}

bool entry_exists(const fs::path& path) {
  return fs::exists(fs::symlink_status(path));
}

}  // namespace

void copy_file_with_times(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::last_write_time(to, fs::last_write_time(from));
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

void install_launcher(const fs::path& stage, const fs::path& target) {
  SwapState s{.exe = target / LAUNCHER,
              .dir = target / "_launcher",
              .old_exe = target / (std::string(LAUNCHER) + ".old"),
              .old_dir = target / "_launcher.old"};
  if (entry_exists(s.old_exe)) fs::remove(s.old_exe);
  fs::remove_all(s.old_dir);
  s.had_exe = entry_exists(s.exe);
  s.had_dir = entry_exists(s.dir);
  try {
    move_aside_and_copy(s, stage);
  } catch (...) {
    roll_back(s);
    throw;
  }
  if (entry_exists(s.old_exe)) fs::remove(s.old_exe);
  std::error_code ignored;
  fs::remove_all(s.old_dir, ignored);
}

}  // namespace pallion
