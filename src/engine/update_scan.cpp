#include "engine/update_scan.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/path_rules.hpp"
#include "support/digest.hpp"
#include "support/parallel_blocks.hpp"
#include "support/unicode_text.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr const char* SCANNING = "Conferindo os arquivos do jogo…";
constexpr std::int64_t PROGRESS_EVERY = 250;  // rows
constexpr std::size_t SCAN_BLOCK = 128;       // neighbouring rows share their folders' checks
constexpr std::size_t SCAN_THREADS = 4;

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

RowRefs changed_rows(Updater& updater, Release& release, const InstalledState& state, bool repair) {
  updater.progress(SCANNING, 0, 0);
  const StateIndex entries = index_of(state);
  const std::vector<ReleaseRow>& rows = release.rows;
  std::vector<std::optional<std::int64_t>>& times = release.unchanged_times;
  times.assign(rows.size(), std::nullopt);
  // Each row's look is independent of the others' and mostly waits on the
  // file system, so a few threads share the rows; every row has its own
  // slot in `times`.
  const auto scan = [&](std::size_t begin, std::size_t end) {
    ScanPaths paths(updater.root, updater.layout);
    for (std::size_t at = begin; at < end; ++at) {
      updater.check_cancel();
      times[at] = unchanged(paths, rows[at], entries, repair);
    }
  };
  const auto count = static_cast<std::int64_t>(rows.size());
  std::int64_t due = 0;  // the next count of scanned rows the player is told
  run_blocks(rows.size(), SCAN_BLOCK, SCAN_THREADS, scan, [&](std::size_t done) {
    for (; due < static_cast<std::int64_t>(done); due += PROGRESS_EVERY)
      updater.progress(SCANNING, due, count);
  });
  // Room for exactly the changed rows, taken once: on a first install they
  // are every row.
  RowRefs changed;
  changed.reserve(static_cast<std::size_t>(std::count(times.begin(), times.end(), std::nullopt)));
  for (std::size_t at = 0; at < rows.size(); ++at)
    if (!times[at]) changed.push_back(rows[at]);
  return changed;
}

void add_case_renamed_rows(const Updater& updater, Release& release,
                           const std::vector<std::string>& removed, RowRefs& changed) {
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
  RowRefs merged;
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
