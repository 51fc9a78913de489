#include "engine/apply_blockers.hpp"

#include <set>

#include "engine/journaled_moves.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string, std::less<>>;

[[noreturn]] void refuse(const std::string& name) {
  throw UpdateError(std::string(BLOCKED_BY_FILE) + name +
                    ". Mova-o para outra pasta e tente novamente.");
}

// A folder on the way to the row's file that is a file now must be one that
// the release removes. The row's name passed the path rules already, and so
// did every folder on its way; each folder is looked at once.
void check_folders_above(const Updater& updater, const std::string& name, const Names& removed,
                         Names& seen) {
  for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const std::string above = name.substr(0, slash);
    if (!seen.insert(above).second) continue;
    const fs::path path = updater.root / fs::path(std::u8string(above.begin(), above.end()));
    if (present(path) && !is_folder(path) && !removed.contains(above)) refuse(above);
  }
}

// A folder where the row's file goes must hold nothing but the release's
// removed files (and folders).
void check_folder_in_place(const Updater& updater, const std::string& name, const Names& removed) {
  const fs::path path = updater.path(updater.root, name);
  if (!is_folder(path)) return;
  for (auto entry = fs::recursive_directory_iterator(path); entry != fs::end(entry); ++entry) {
    if (is_folder(entry->path())) continue;
    const std::u8string tail = entry->path().lexically_relative(path).generic_u8string();
    const std::string below = name + "/" + std::string(tail.begin(), tail.end());
    if (!removed.contains(below)) refuse(below);
  }
}

}  // namespace

void refuse_blocked_rows(const Updater& updater, const RowRefs& changed,
                         const std::vector<std::string>& removed) {
  const Names removed_names(removed.begin(), removed.end());
  Names seen;
  for (const ReleaseRow& row : changed) {
    check_folders_above(updater, row.path, removed_names, seen);
    check_folder_in_place(updater, row.path, removed_names);
  }
}

}  // namespace pallion
