/*
 * Builds installs on disk by running releases through the engine's own `read_release` and `apply`,
 * with no download in between. A file set becomes a manifest, the manifest becomes release rows,
 * and the rows that differ from the installed set are written to a stage folder for `apply` to
 * take. Snapshots read the install folder back into the same name-to-content form, so a test can
 * compare the two sides directly.
 */
#include "release_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/apply.hpp"
#include "support/digest.hpp"

namespace pallion::fixture {

namespace fs = std::filesystem;

FileSet with(FileSet files, const FileSet& more) {
  files.insert(more.begin(), more.end());
  return files;
}

std::string blocked_refusal(const std::string& name) {
  return "Um arquivo que não é do jogo impede a atualização: " + name +
         ". Mova-o para outra pasta e tente novamente.";
}

std::unique_ptr<Updater> local_updater(const fs::path& root) {
  UpdaterOptions options;
  // `manifest_of` puts its object addresses under this same prefix, so change the two together.
  options.origin = "http://127.0.0.1/updates/";
  return std::make_unique<Updater>(root, std::move(options));
}

fs::path path_at(const fs::path& base, const std::string& name) {
  return base / fs::path(std::u8string(name.begin(), name.end()));
}

void write_file_at(const fs::path& base, const std::string& name, const std::string& content) {
  const fs::path path = path_at(base, name);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // A failed open makes the insertion fail too, so this one check reports both.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file_at(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Json manifest_of(const std::string& version, int sequence, const FileSet& files) {
  Json rows = Json::array();
  for (const auto& [name, content] : files) {
    Json row = Json::object();
    row["path"] = name;
    row["sha256"] = sha256_hex(content);
    row["size"] = content.size();
    // The address ends in the content's digest, so two files with equal content name the same
    // object.
    row["object"] = "http://127.0.0.1/updates/objects/" + sha256_hex(content);
    row["objectSize"] = content.size();
    row["method"] = 0;
    rows.push_back(std::move(row));
  }
  Json manifest = Json::object();
  manifest["version"] = version;
  manifest["sequence"] = sequence;
  manifest["protocol"] = 2;
  manifest["files"] = std::move(rows);
  return manifest;
}

PreparedUpdate prepare_update(const Updater& updater, const std::string& version, int sequence,
                              const FileSet& installed, const FileSet& next) {
  PreparedUpdate update;
  update.release = read_release(manifest_of(version, sequence, next));
  update.stage = updater.work / ("stage-" + version);
  fs::create_directories(update.stage);
  for (const ReleaseRow& row : update.release.rows) {
    const auto old = installed.find(row.path);
    // With a=1, b=2, d=4 installed and a=1, b=3, c=5 next, a is skipped, b and c are staged, and d
    // ends up in `removed`.
    if (old != installed.end() && old->second == next.at(row.path)) continue;
    write_file_at(update.stage, row.path, next.at(row.path));
    // Refers to a row inside `update.release`, so the release must be set before this loop and its
    // rows left alone afterwards.
    update.changed.push_back(row);
  }
  for (const auto& [name, content] : installed) {
    if (!next.contains(name)) update.removed.push_back(name);
  }
  return update;
}

void install_release(const Updater& updater, const std::string& version, int sequence,
                     const FileSet& files) {
  // The empty installed set makes every file count as changed and none as removed.
  const PreparedUpdate update = prepare_update(updater, version, sequence, {}, files);
  apply(updater, update.release, update.changed, update.removed, update.stage);
}

FileSet files_under(const fs::path& folder) {
  FileSet files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // The generic form separates parts with "/" on Windows too, so these names match the
    // manifest's.
    const std::u8string name = entry.path().lexically_relative(folder).generic_u8string();
    files[std::string(name.begin(), name.end())] = read_file_at(entry.path());
  }
  return files;
}

FileSet installed_files(const Updater& updater) {
  FileSet files;
  for (const auto& [name, content] : files_under(updater.root)) {
    if (!name.starts_with(".kvx-update/")) files[name] = content;
  }
  return files;
}

std::optional<std::string> state_bytes(const Updater& updater) {
  const fs::path state = updater.work / "installed.json";
  // A missing file stays distinct from an empty one when two snapshots are compared.
  if (!fs::exists(state)) return std::nullopt;
  return read_file_at(state);
}

PendingApply::PendingApply(const FileSet& installed, const FileSet& next,
                           const std::function<void(const Updater&)>& alter)
    : updater(local_updater(temp.path() / "game")) {
  install_release(*updater, "v1", 1, installed);
  if (alter) alter(*updater);
  // Taken after `alter`, so the player's own files belong to the state that must survive.
  before = installed_files(*updater);
  state_before = state_bytes(*updater);
  // Compares the two given sets, not the disk: a file `alter` edited is not staged if both
  // releases hold it unchanged.
  update = prepare_update(*updater, "v2", 2, installed, next);
}

void PendingApply::expect_as_before() const {
  EXPECT_EQ(installed_files(*updater), before);
  EXPECT_EQ(state_bytes(*updater), state_before);
  // Needs its own check because `installed_files` leaves out the work folder.
  EXPECT_FALSE(fs::exists(updater->work / "transaction.json"));
}

}  // namespace pallion::fixture
