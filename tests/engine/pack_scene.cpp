#include "pack_scene.hpp"

#include "engine/pack_rebuild.hpp"
#include "engine/pack_recipe_builder.hpp"
#include "engine/unpack.hpp"
#include "engine/update_error.hpp"
#include "support/digest.hpp"
#include "support/test_files.hpp"

namespace pallion::fixture {

namespace fs = std::filesystem;
using testbench::Certificates;

namespace {

constexpr const char* PACK_TARGET = "/updates/packs/new.dat";

}  // namespace

PackScene::PackScene(std::string pack_path)
    : origin_({.root = served_.path()}), key_(testbench::make_key()), pack_path_(pack_path) {
  updater_ = std::make_unique<Updater>(
      install_.path() / "game",
      UpdaterOptions{.origin = origin_.url("/updates/"),
                     .key = testbench::raw_public_key(key_),
                     .progress =
                         [this](const std::string& message, std::int64_t done, std::int64_t total) {
                           {
                             std::lock_guard guard(mutex_);
                             progress_.push_back({message, done, total});
                           }
                           if (on_progress) on_progress({message, done, total});
                         },
                     .ca_bundle = Certificates::shared().ca_pem});
}

ReleaseRow PackScene::publish(const std::vector<testbench::PackMember>& members,
                              const testbench::PackLayout& layout,
                              const std::function<void(Json&)>& edit) {
  const std::string bytes = testbench::make_pack(members, layout);
  write_pack_and_recipe(bytes);
  Json recipe = recipe_;
  if (edit) edit(recipe);
  return publish_recipe(recipe, sha256_hex(bytes), bytes.size());
}

ReleaseRow PackScene::publish_bytes(const std::string& bytes) {
  write_pack_and_recipe(bytes);
  return publish_recipe(recipe_, sha256_hex(bytes), bytes.size());
}

void PackScene::write_pack_and_recipe(const std::string& bytes) {
  const fs::path pack = served_.path() / "updates" / "packs" / "new.dat";
  testbench::write_file_bytes(pack, bytes);
  recipe_ = build_recipe(pack, origin_.url(PACK_TARGET));
}

ReleaseRow PackScene::publish_recipe(const Json& recipe, const std::string& sha256,
                                     std::uint64_t size) {
  testbench::write_file_bytes(served_.path() / "updates" / "recipes" / "new.json",
                              testbench::sign_envelope(key_, compact_json(recipe)));
  ReleaseRow row;
  row.path = pack_path_;
  row.sha256 = sha256;
  row.size = size;
  row.object = origin_.url("/updates/objects/pack");
  row.object_size = size;
  row.pack_patch = origin_.url("/updates/recipes/new.json");
  return row;
}

void PackScene::install_old_pack(const std::string& bytes) const {
  testbench::write_file_bytes(updater_->root / pack_path_, bytes);
}

void PackScene::install_loose(const std::vector<testbench::PackMember>& members) const {
  const bool native = pack_path_.starts_with("_internal/native/");
  testbench::write_loose_files(updater_->root / (native ? "_internal/native" : "_internal/data"),
                               members);
}

fs::path PackScene::stage() const {
  return updater_->work / "stage-2";
}

fs::path PackScene::target() const {
  return stage() / pack_path_;
}

void PackScene::rebuild(const ReleaseRow& row) {
  pallion::rebuild(*updater_, row, target(), temporary_path(stage(), row));
}

std::string PackScene::failure(const ReleaseRow& row) {
  try {
    rebuild(row);
    return "(rebuilt)";
  } catch (const UpdateError& e) {
    return e.what();
  }
}

std::vector<std::string> PackScene::pack_ranges() const {
  std::vector<std::string> ranges;
  for (const auto& request : origin_.requests()) {
    if (request.target != PACK_TARGET) continue;
    std::string range = "(none)";
    for (const auto& [name, value] : request.headers)
      if (name == "Range") range = value;
    ranges.push_back(range);
  }
  return ranges;
}

std::string PackScene::published_pack() const {
  return testbench::read_file_text(served_.path() / "updates" / "packs" / "new.dat");
}

std::vector<ProgressCall> PackScene::progress() const {
  std::lock_guard guard(mutex_);
  return progress_;
}

std::vector<std::string> PackScene::cache_files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(updater_->work)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".member.part")) names.push_back(name);
  }
  return names;
}

std::vector<std::string> PackScene::temporary_files() const {
  std::vector<std::string> names;
  if (!fs::exists(stage())) return names;
  for (const auto& entry : fs::recursive_directory_iterator(stage())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

bool PackScene::wrote_nothing() const {
  return !fs::exists(target().parent_path()) && cache_files().empty();
}

std::string PackScene::range_of(const Json& member) {
  const auto offset = member["offset"].get<std::uint64_t>();
  const auto size = member["compressedSize"].get<std::uint64_t>();
  return "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + size - 1);
}

}  // namespace pallion::fixture
