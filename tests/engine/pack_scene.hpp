#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_pack.hpp"
#include "support/test_signing.hpp"

// A pack rebuild as the update run meets it: the workbench origin over TLS
// serving a published pack and its signed recipe, an install folder with an
// old pack and loose files, and an Updater that trusts both. One scene per
// test thread.
namespace pallion::fixture {

struct ProgressCall {
  std::string message;
  std::int64_t done = 0, total = 0;
};

class PackScene {
 public:
  explicit PackScene(std::string pack_path = "_internal/packs/res.dat");

  // Publishes the pack and its recipe (after `edit`, when given) and gives
  // the manifest row that names them.
  ReleaseRow publish(const std::vector<testbench::PackMember>& members,
                     const testbench::PackLayout& layout = {},
                     const std::function<void(Json&)>& edit = {});
  // Publishes a pack written by another tool, and its recipe.
  ReleaseRow publish_bytes(const std::string& bytes);
  // Signs a recipe as given, for recipes no builder would write.
  ReleaseRow publish_recipe(const Json& recipe, const std::string& sha256, std::uint64_t size);
  // The recipe that `publish` signed last, before any edit.
  const Json& recipe() const { return recipe_; }

  void install_old_pack(const std::string& bytes) const;
  void install_loose(const std::vector<testbench::PackMember>& members) const;

  // Rebuilds into the stage folder's target.
  void rebuild(const ReleaseRow& row);
  // The rebuild's UpdateError text, or "(rebuilt)".
  std::string failure(const ReleaseRow& row);

  std::filesystem::path stage() const;
  std::filesystem::path target() const;
  std::filesystem::path install() const { return updater().root; }
  Updater& updater() const { return *updater_; }
  testbench::Origin& origin() { return origin_; }
  // The Range headers of the requests for the published pack, in order.
  std::vector<std::string> pack_ranges() const;
  std::string published_pack() const;
  std::vector<ProgressCall> progress() const;
  // Names of files in the work folder ending in ".member.part".
  std::vector<std::string> cache_files() const;
  // Names of files anywhere in the stage folder ending in ".tmp".
  std::vector<std::string> temporary_files() const;
  // Whether the rebuild left any trace: the target's folder, a temporary
  // file or a member cache file.
  bool wrote_nothing() const;

  // Called with every progress call, on the calling thread, when set.
  std::function<void(const ProgressCall&)> on_progress;

  // The Range header a download of this member sends.
  static std::string range_of(const Json& member);

 private:
  void write_pack_and_recipe(const std::string& bytes);

  TempFolder served_, install_;
  testbench::Origin origin_;
  testbench::TestKey key_;
  std::string pack_path_;
  Json recipe_;
  mutable std::mutex mutex_;
  std::vector<ProgressCall> progress_;
  std::unique_ptr<Updater> updater_;
};

}  // namespace pallion::fixture
