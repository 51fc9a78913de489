#include "engine/update_scan.hpp"

#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/path_rules.hpp"
#include "support/digest.hpp"
#include "support/unicode_text.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr const char* SCANNING = "Conferindo os arquivos do jogo…";

// The state file's entries by path, looked up once per row.
using StateIndex = std::unordered_map<std::string_view, const StateEntry*>;

StateIndex index_of(const InstalledState& state) {
  StateIndex index;
  index.reserve(state.files.size());
  for (const StateEntry& entry : state.files) index.emplace(entry.path, &entry);
  return index;
}

// Whether the state file's entry for this path vouches for the file as it
// is now.
bool vouched(const StateIndex& state, const ReleaseRow& row, std::int64_t modified_ns) {
  auto found = state.find(row.path);
  if (found == state.end()) return false;
  const StateEntry& entry = *found->second;
  return entry.sha256 == row.sha256 && entry.mtime == modified_ns;
}

// The time the file had when the scan found it unchanged, or nothing.
std::optional<std::int64_t> unchanged(ScanPaths& paths, const ReleaseRow& row,
                                      const StateIndex& state, bool repair) {
  const ScanPaths::Look file = paths.look(row.path);
  if (!file.facts.regular || file.facts.size != row.size) return std::nullopt;
  if (!repair && vouched(state, row, file.facts.modified_ns)) return file.facts.modified_ns;
  if (digest(file.path) == row.sha256) return file.facts.modified_ns;
  return std::nullopt;
}

}  // namespace

std::vector<ReleaseRow> changed_rows(Updater& updater, Release& release,
                                     const InstalledState& state, bool repair) {
  updater.progress(SCANNING, 0, 0);
  const StateIndex entries = index_of(state);
  ScanPaths paths(updater.root, updater.layout);
  std::vector<ReleaseRow> changed;
  const std::vector<ReleaseRow>& rows = release.rows;
  release.unchanged_times.assign(rows.size(), std::nullopt);
  const auto count = static_cast<std::int64_t>(rows.size());
  for (std::int64_t index = 0; index < count; ++index) {
    updater.check_cancel();
    const auto at = static_cast<std::size_t>(index);
    release.unchanged_times[at] = unchanged(paths, rows[at], entries, repair);
    if (!release.unchanged_times[at]) changed.push_back(rows[at]);
    if (index % 250 == 0) updater.progress(SCANNING, index, count);
  }
  return changed;
}

void add_case_renamed_rows(const Updater& updater, Release& release,
                           const std::vector<std::string>& removed,
                           std::vector<ReleaseRow>& changed) {
  if (removed.empty()) return;
  const std::vector<ReleaseRow>& rows = release.rows;
  std::unordered_map<std::string, const ReleaseRow*> by_folded_path;
  for (const ReleaseRow& row : rows) by_folded_path.emplace(casefold(row.path), &row);
  std::set<std::string, std::less<>> renamed;
  for (const std::string& name : removed) {
    auto row = by_folded_path.find(casefold(name));
    if (row == by_folded_path.end()) continue;
    std::error_code error;
    const bool same_file = fs::equivalent(updater.path(updater.root, name),
                                          updater.path(updater.root, row->second->path), error);
    if (same_file && !error) renamed.insert(row->second->path);
  }
  if (renamed.empty()) return;
  for (const ReleaseRow& row : changed) renamed.insert(row.path);
  std::vector<ReleaseRow> merged;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (!renamed.contains(rows[index].path)) continue;
    merged.push_back(rows[index]);
    if (index < release.unchanged_times.size()) release.unchanged_times[index].reset();
  }
  changed = std::move(merged);
}

std::vector<std::string> removed_names(const std::vector<ReleaseRow>& rows,
                                       const InstalledState& state) {
  std::unordered_set<std::string_view> listed;
  listed.reserve(rows.size());
  for (const ReleaseRow& row : rows) listed.insert(row.path);
  std::vector<std::string> removed;
  for (const StateEntry& entry : state.files)
    if (!listed.contains(entry.path)) removed.push_back(entry.path);
  return removed;
}

}  // namespace pallion
