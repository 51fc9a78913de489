#include "engine/apply_blockers.hpp"

#include <set>
#include <system_error>
#include <unordered_map>

#include "engine/journaled_moves.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "support/unicode_text.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string, std::less<>>;

[[noreturn]] void refuse(const std::string& name) {
  throw UpdateError(std::string(BLOCKED_BY_FILE) + name +
                    ". Mova-o para outra pasta e tente novamente.");
}

// The names that the apply moves away first. On a file system that ignores
// case, an entry is found under the spelling of the release's new name,
// while the installed state names it as the old release spelled it: an
// entry counts as removed when a removed name of the same folded spelling
// is that very file. The folded names are only made once an entry is not
// removed under its own spelling, which is rare.
class RemovedNames {
 public:
  RemovedNames(const Updater& updater, const std::vector<std::string>& removed)
      : updater_(updater), removed_(removed), exact_(removed.begin(), removed.end()) {}

  bool holds(const std::string& name, const fs::path& path) {
    if (exact_.contains(name)) return true;
    // A name on disk that is no UTF-8 is no spelling of a removed name.
    if (!valid_utf8(name)) return false;
    if (folded_.empty())
      for (const std::string& removed : removed_) folded_.emplace(casefold(removed), &removed);
    const auto [first, last] = folded_.equal_range(casefold(name));
    for (auto removed = first; removed != last; ++removed) {
      std::error_code error;
      const bool same = fs::equivalent(updater_.path(updater_.root, *removed->second), path, error);
      if (same && !error) return true;
    }
    return false;
  }

 private:
  const Updater& updater_;
  const std::vector<std::string>& removed_;
  const Names exact_;
  std::unordered_multimap<std::string, const std::string*> folded_;
};

// A folder on the way to the row's file that is a file now must be one that
// the release removes. The row's name passed the path rules already, and so
// did every folder on its way; each folder is looked at once.
void check_folders_above(const Updater& updater, const std::string& name, RemovedNames& removed,
                         Names& seen) {
  for (auto slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    const std::string above = name.substr(0, slash);
    if (!seen.insert(above).second) continue;
    const fs::path path = updater.root / fs::path(std::u8string(above.begin(), above.end()));
    if (present(path) && !is_folder(path) && !removed.holds(above, path)) refuse(above);
  }
}

// A folder where the row's file goes must hold nothing but the release's
// removed files (and folders).
void check_folder_in_place(const Updater& updater, const std::string& name, RemovedNames& removed) {
  const fs::path path = updater.path(updater.root, name);
  if (!is_folder(path)) return;
  for (auto entry = fs::recursive_directory_iterator(path); entry != fs::end(entry); ++entry) {
    if (is_folder(entry->path())) continue;
    const std::u8string tail = entry->path().lexically_relative(path).generic_u8string();
    const std::string below = name + "/" + std::string(tail.begin(), tail.end());
    if (!removed.holds(below, entry->path())) refuse(below);
  }
}

}  // namespace

void refuse_blocked_rows(const Updater& updater, const RowRefs& changed,
                         const std::vector<std::string>& removed) {
  RemovedNames removed_names(updater, removed);
  Names seen;
  for (const ReleaseRow& row : changed) {
    check_folders_above(updater, row.path, removed_names, seen);
    check_folder_in_place(updater, row.path, removed_names);
  }
}

}  // namespace pallion
