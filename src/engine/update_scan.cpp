#include "engine/update_scan.hpp"

#include <set>

#include "platform/file_times.hpp"
#include "support/digest.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr const char* SCANNING = "Conferindo os arquivos do jogo…";

const Json& state_files(const Json& state) {
  static const Json NONE = Json::object();
  auto files = state.find("files");
  return files != state.end() && files->is_object() ? *files : NONE;
}

// Whether the state file's entry for this path vouches for the file as it
// is now.
bool vouched(const Json& state, const ReleaseRow& row, const fs::path& file) {
  const Json& files = state_files(state);
  auto entry = files.find(row.path);
  if (entry == files.end() || !entry->is_object()) return false;
  auto sha = entry->find("sha256");
  auto mtime = entry->find("mtime");
  if (sha == entry->end() || mtime == entry->end()) return false;
  if (!sha->is_string() || *sha != row.sha256 || !mtime->is_number_integer()) return false;
  return mtime->get<std::int64_t>() == platform::modified_time_ns(file);
}

bool unchanged(Updater& updater, const ReleaseRow& row, const Json& state, bool repair) {
  fs::path file = updater.path(updater.root, row.path);
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return false;
  if (fs::file_size(file, error) != row.size || error) return false;
  if (!repair && vouched(state, row, file)) return true;
  return digest(file) == row.sha256;
}

}  // namespace

std::vector<ReleaseRow> changed_rows(Updater& updater, const std::vector<ReleaseRow>& rows,
                                     const Json& state, bool repair) {
  updater.progress(SCANNING, 0, 0);
  std::vector<ReleaseRow> changed;
  const auto count = static_cast<std::int64_t>(rows.size());
  for (std::int64_t index = 0; index < count; ++index) {
    updater.check_cancel();
    const ReleaseRow& row = rows[static_cast<size_t>(index)];
    if (!unchanged(updater, row, state, repair)) changed.push_back(row);
    if (index % 250 == 0) updater.progress(SCANNING, index, count);
  }
  return changed;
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
