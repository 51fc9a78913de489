#include "engine/install_launcher.hpp"

#include "engine/engine_constants.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_times.hpp"
#include "platform/path_exchange.hpp"
#include "support/durable_file.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

// One of the launcher's two parts under its three names: in use, the new
// copy waiting to take its place, and the old one set aside.
struct Part {
  fs::path live, fresh, old;
  bool had = false;     // live existed before the swap
  bool placed = false;  // the new copy is under live
};

Part part_named(const fs::path& target, const std::string& name) {
  return {
      .live = target / name, .fresh = target / (name + ".new"), .old = target / (name + ".old")};
}

bool entry_exists(const fs::path& path) {
  return fs::exists(fs::symlink_status(path));
}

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

// Puts the new copy under the part's name and the old one under ".old".
// Where names can be exchanged in one step the part is never missing;
// elsewhere it is for the moment between two renames.
void place(Part& p) {
  if (!p.had) {
    fs::rename(p.fresh, p.live);
    p.placed = true;
    return;
  }
  if (platform::exchange_paths(p.fresh, p.live)) {
    p.placed = true;
    fs::rename(p.fresh, p.old);
    return;
  }
  p.placed = platform::replace_keeping_old(p.fresh, p.live, p.old);
  if (p.placed) return;
  fs::rename(p.live, p.old);
  fs::rename(p.fresh, p.live);
  p.placed = true;
}

// Brings the old part back under its name and removes the new copy, from
// wherever the failure left them. Failures here are ignored: the swap's own
// failure is the one reported.
void put_back(const Part& p) {
  std::error_code ignored;
  if (!p.placed) {
    fs::remove_all(p.fresh, ignored);
    if (p.had && !entry_exists(p.live)) fs::rename(p.old, p.live, ignored);
    return;
  }
  if (!p.had) {
    fs::remove_all(p.live, ignored);
    return;
  }
  // After an exchange whose rename to ".old" failed, the old part is still
  // under the new copy's name.
  fs::path old = entry_exists(p.old) ? p.old : p.fresh;
  fs::remove_all(p.live, ignored);
  fs::rename(old, p.live, ignored);
}

// What an earlier swap left: its ".old" names when its clean-up failed, its
// ".new" copies when it was stopped midway.
void remove_leftovers(const Part& exe, const Part& dir) {
  if (entry_exists(exe.old)) fs::remove(exe.old);
  fs::remove_all(dir.old);
  fs::remove_all(exe.fresh);
  fs::remove_all(dir.fresh);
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

void install_launcher(const fs::path& stage, const fs::path& target) {
  Part dir = part_named(target, "_launcher");
  Part exe = part_named(target, std::string(LAUNCHER));
  remove_leftovers(exe, dir);
  exe.had = entry_exists(exe.live);
  dir.had = entry_exists(dir.live);
  try {
    copy_tree(stage / "_launcher", dir.fresh);
    copy_file_with_times(stage / LAUNCHER, exe.fresh);
    sync_tree(dir.fresh);
    sync_path(exe.fresh);
    // The runtime folder first: the executable, which the player starts,
    // is the last part to change.
    place(dir);
    place(exe);
    sync_directory(target);
  } catch (...) {
    put_back(exe);
    put_back(dir);
    throw;
  }
  if (entry_exists(exe.old)) fs::remove(exe.old);
  std::error_code ignored;
  fs::remove_all(dir.old, ignored);
}

}  // namespace pallion
