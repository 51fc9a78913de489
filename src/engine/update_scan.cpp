#include "engine/update_scan.hpp"

#include <set>
#include <string_view>
#include <unordered_map>

#include "engine/path_rules.hpp"
#include "support/digest.hpp"
#include "support/unicode_text.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr const char* SCANNING = "Conferindo os arquivos do jogo…";

const Json& state_files(const Json& state) {
  static const Json NONE = Json::object();
  auto files = state.find("files");
  return files != state.end() && files->is_object() ? *files : NONE;
}

// The state file's entries by path. The document keeps its members in
// order, which makes its own lookup a walk through all of them: once per
// row, that grew with the square of the installation's size.
using StateIndex = std::unordered_map<std::string_view, const Json*>;

StateIndex index_of(const Json& state) {
  const Json& files = state_files(state);
  StateIndex index;
  index.reserve(files.size());
  for (auto entry = files.begin(); entry != files.end(); ++entry)
    index.emplace(entry.key(), &*entry);
  return index;
}

// Whether the state file's entry for this path vouches for the file as it
// is now.
bool vouched(const StateIndex& state, const ReleaseRow& row, std::int64_t modified_ns) {
  auto found = state.find(row.path);
  if (found == state.end() || !found->second->is_object()) return false;
  const Json* entry = found->second;
  auto sha = entry->find("sha256");
  auto mtime = entry->find("mtime");
  if (sha == entry->end() || mtime == entry->end()) return false;
  if (!sha->is_string() || *sha != row.sha256 || !mtime->is_number_integer()) return false;
  return mtime->get<std::int64_t>() == modified_ns;
}

bool unchanged(ScanPaths& paths, const ReleaseRow& row, const StateIndex& state, bool repair) {
  const ScanPaths::Look file = paths.look(row.path);
  if (!file.facts.regular || file.facts.size != row.size) return false;
  if (!repair && vouched(state, row, file.facts.modified_ns)) return true;
  return digest(file.path) == row.sha256;
}

}  // namespace

std::vector<ReleaseRow> changed_rows(Updater& updater, const std::vector<ReleaseRow>& rows,
                                     const Json& state, bool repair) {
  updater.progress(SCANNING, 0, 0);
  const StateIndex entries = index_of(state);
  ScanPaths paths(updater.root, updater.layout);
  std::vector<ReleaseRow> changed;
  const auto count = static_cast<std::int64_t>(rows.size());
  for (std::int64_t index = 0; index < count; ++index) {
    updater.check_cancel();
    const ReleaseRow& row = rows[static_cast<size_t>(index)];
    if (!unchanged(paths, row, entries, repair)) changed.push_back(row);
    if (index % 250 == 0) updater.progress(SCANNING, index, count);
  }
  return changed;
}

void add_case_renamed_rows(const Updater& updater, const std::vector<ReleaseRow>& rows,
                           const std::vector<std::string>& removed,
                           std::vector<ReleaseRow>& changed) {
  if (removed.empty()) return;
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
  for (const ReleaseRow& row : rows)
    if (renamed.contains(row.path)) merged.push_back(row);
  changed = std::move(merged);
}

std::vector<std::string> removed_names(const std::vector<ReleaseRow>& rows, const Json& state) {
  std::set<std::string, std::less<>> listed;
  for (const ReleaseRow& row : rows) listed.insert(row.path);
  std::vector<std::string> removed;
  for (const auto& [name, entry] : state_files(state).items())
    if (!listed.count(name)) removed.push_back(name);
  return removed;
}

}  // namespace pallion
