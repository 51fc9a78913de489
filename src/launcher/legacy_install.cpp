#include "launcher/legacy_install.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "engine/engine_constants.hpp"
#include "engine/install_lock.hpp"
#include "engine/update_error.hpp"
#include "launcher/gui/launcher_settings.hpp"
#include "platform/file_attributes.hpp"
#include "platform/path_rename.hpp"
#include "platform/thread_name.hpp"
#include "platform/tree_removal.hpp"
#include "platform/volume_identity.hpp"

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;

constexpr const char* WORK = ".kvx-update";

bool holds_file(const fs::path& folder, const fs::path& name) {
  std::error_code ignored;
  return fs::is_regular_file(folder / name, ignored);
}

bool exists_as_entry(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

constexpr const char* LOCK = "running.lock";
constexpr const char* STATE = "installed.json";

// The loose files and whole folders of the desktop layout, in the order they
// move. The game client goes last: a folder that holds it is one no later
// adoption takes into, so an adoption cut after the client had moved first
// would leave the player's settings and data folders in L, which the
// cleanup deletes once the game is installed afresh in F. Cut before the
// client, the next start's adoption moves the rest.
std::vector<fs::path> loose_names(const fs::path& folder, const fs::path& legacy) {
  std::vector<fs::path> names;
  for (std::string name :
       {std::string("client.json"), std::string("LEIA-ME.txt"), std::string("_internal"),
        std::string("duskwander"), std::string(GAME)}) {
    if (exists_as_entry(legacy / name) && !exists_as_entry(folder / name)) names.push_back(name);
  }
  return names;
}

// The work folder's entries move one by one rather than the folder itself:
// both work folders hold the lock files taken for the move, and Windows
// refuses to rename or delete a folder with an open file inside. They follow
// the loose names, and the recorded state comes last of all, so that an
// interrupted move never leaves a recorded state beside missing files.
std::vector<fs::path> work_entries(const fs::path& legacy) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(legacy / WORK)) {
    fs::path name = entry.path().filename();
    if (name != LOCK && name != STATE) entries.push_back(fs::path(WORK) / name);
  }
  std::sort(entries.begin(), entries.end());
  entries.push_back(fs::path(WORK) / STATE);
  return entries;
}

// F's own work folder only ever held partial downloads; its lock stays.
void clear_work_folder(const fs::path& folder) {
  std::vector<fs::path> doomed;
  for (const auto& entry : fs::directory_iterator(folder / WORK))
    if (entry.path().filename() != LOCK) doomed.push_back(entry.path());
  for (const auto& path : doomed) platform::remove_tree(path);
}

void move_back(const std::vector<fs::path>& moved, const fs::path& folder, const fs::path& legacy) {
  for (auto name = moved.rbegin(); name != moved.rend(); ++name) {
    std::error_code ignored;
    platform::rename_path(folder / *name, legacy / *name, ignored);
  }
}

void move_each(const std::vector<fs::path>& names, const fs::path& folder, const fs::path& legacy,
               std::vector<fs::path>& moved, const std::function<void()>& after_move) {
  for (const auto& name : names) {
    platform::rename_path(legacy / name, folder / name);
    moved.push_back(name);
    if (after_move) after_move();
  }
}

// Renames each name across; on the first failure every name moved so far goes
// back, newest first. F's own partial downloads, cleared before the work
// folder's entries move, are not restored.
bool move_all(const fs::path& folder, const fs::path& legacy,
              const std::function<void()>& after_move) {
  std::vector<fs::path> moved;
  try {
    move_each(loose_names(folder, legacy), folder, legacy, moved, after_move);
    clear_work_folder(folder);
    move_each(work_entries(legacy), folder, legacy, moved, after_move);
  } catch (const fs::filesystem_error&) {
    move_back(moved, folder, legacy);
    return false;
  }
  return true;
}

fs::path legacy_or_default(const std::optional<fs::path>& legacy) {
  return legacy ? *legacy : legacy_directory();
}

// Both work folders under their install locks, so that no launcher running
// in either folder has its work folder taken or deleted meanwhile. A work
// folder that is a link names some other folder's work folder, whose
// recorded state and journal the move would delete or carry off: the update
// run refuses such a folder, and so does the move.
class BothLocks {
 public:
  // False when either work folder is redirected, or either lock is held
  // elsewhere or cannot be made.
  bool take(const fs::path& folder, const fs::path& legacy) {
    try {
      if (platform::is_link_or_reparse_point(folder / WORK) ||
          platform::is_link_or_reparse_point(legacy / WORK))
        return false;
      here_.emplace(folder / WORK / LOCK);
      there_.emplace(legacy / WORK / LOCK);
      return true;
    } catch (const UpdateError&) {
    } catch (const std::system_error&) {
    }
    return false;
  }

 private:
  std::optional<InstallLock> here_, there_;
};

// Nothing when a launcher holds the folder's lock (its game may be running
// there) or the lock cannot be had.
std::optional<InstallLock> free_lock(const fs::path& folder) {
  try {
    return std::optional<InstallLock>(std::in_place, folder / WORK / LOCK);
  } catch (const UpdateError&) {
  } catch (const std::system_error&) {
  }
  return std::nullopt;
}

}  // namespace

fs::path legacy_directory() {
  return gui::settings_base() / "OrvandelKorvane" / "Game";
}

// A folder inside the other one, either way, would be moved into itself or
// deleted with the other: the launcher unpacked among the older game's
// files, or the older game below the new install folder. Such a pair is
// left alone, by the removal too.
bool adopt_legacy_install(const fs::path& folder, const std::optional<fs::path>& given,
                          const std::function<void()>& after_move) {
  fs::path legacy = legacy_or_default(given);
  if (platform::folders_overlap(folder, legacy) || holds_file(folder, GAME) ||
      !holds_file(legacy / WORK, STATE))
    return false;
  fs::create_directories(folder);
  if (platform::volume_identity(folder) != platform::volume_identity(legacy)) return false;
  {
    BothLocks locks;
    if (!locks.take(folder, legacy) || !move_all(folder, legacy, after_move)) return false;
  }
  std::error_code ignored;
  platform::remove_tree(legacy, ignored);
  return true;
}

void remove_legacy_install(const fs::path& folder, const std::optional<fs::path>& given) {
  std::error_code ignored;
  fs::path legacy = legacy_or_default(given);
  if (platform::folders_overlap(folder, legacy)) return;
  if (!holds_file(folder, GAME) || !holds_file(folder / WORK, STATE)) return;
  if (!fs::is_directory(legacy / WORK, ignored)) return;
  {
    std::optional<InstallLock> lock = free_lock(legacy);
    if (!lock) return;
    platform::remove_tree(legacy, ignored);
  }
  // Windows deletes the open lock file only once it is closed, and its
  // folders with it.
  platform::remove_tree(legacy, ignored);
}

std::jthread migrate_legacy_install(const fs::path& folder) {
  adopt_legacy_install(folder);
  return std::jthread([folder] {
    platform::name_this_thread("legacy-cleanup");
    // Nothing may leave a thread: a folder that cannot even be resolved
    // leaves the older installation for the next start.
    try {
      remove_legacy_install(folder);
    } catch (...) {
    }
  });
}

}  // namespace pallion::launcher
