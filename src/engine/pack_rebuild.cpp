/*
 * Turns a checked recipe into the finished pack in one pass over a temporary file. For each member
 * write_pack appends the header from the recipe, then write_member_data tries the sources in turn,
 * all writing through one MemberData that counts and digests what lands in the file; the tail
 * comes last. Only when the whole file matches the row's size and digest does it take the target's
 * name, and only then are the downloaded cache files removed.
 */
#include "engine/pack_rebuild.hpp"

#include <memory>
#include <string>
#include <system_error>

#include "engine/loose_member.hpp"
#include "engine/member_download.hpp"
#include "engine/old_pack.hpp"
#include "engine/pack_output.hpp"
#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_check.hpp"
#include "engine/update_error.hpp"
#include "engine/verification_messages.hpp"
#include "platform/path_rename.hpp"
#include "support/digest.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t PROGRESS_EVERY = 100;

// Removes the temporary file on every way out; after the rename there is
// nothing left to remove.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    std::error_code ignored;
    // The overload with an error code keeps the destructor from throwing, whether the file has
    // been renamed away or cannot be removed.
    fs::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string download_label(std::size_t index, std::size_t count) {
  return "Baixando recursos alterados (" + std::to_string(index + 1) + "/" + std::to_string(count) +
         ")…";
}

// One member's data from the first source that has it: the old pack, the
// loose file, then the published pack.
void write_member_data(Updater& updater, const CheckedRecipe& recipe, std::size_t index,
                       OldPack* old_pack, PackOutput& out) {
  const PreparedMember& member = recipe.members[index];
  MemberData data(out, member);
  if (old_pack && old_pack->copy(updater, member, data)) return;
  if (copy_loose_file(updater, member, data)) return;
  // A local source may have written bytes before it failed. The cut puts the file back to the end
  // of the member's header, so that the download starts where the data belongs.
  data.restart();
  const fs::path cache =
      fetch_member(updater, recipe.url, member, download_label(index, recipe.members.size()));
  copy_cache_file(updater, cache, data);
}

void write_pack(Updater& updater, const CheckedRecipe& recipe, OldPack* old_pack,
                const fs::path& temporary) {
  PackOutput out(temporary);
  const std::size_t count = recipe.members.size();
  for (std::size_t index = 0; index < count; ++index) {
    const PreparedMember& member = recipe.members[index];
    updater.check_cancel();
    out.write(member.header);
    const std::uint64_t start = out.length();
    write_member_data(updater, recipe, index, old_pack, out);
    // A header of 42 bytes at the file's start and a compressed_size of 100 must leave the file
    // 142 bytes long. A wrong length would shift every later member.
    if (out.length() != start + member.compressed_size)
      throw UpdateError("Tamanho incorreto ao preparar os recursos.");
    if (index % PROGRESS_EVERY == 0)
      updater.progress("Reaproveitando recursos instalados…", std::int64_t(index + 1),
                       std::int64_t(count));
  }
  out.write(recipe.tail);
  out.finish();
}

void delete_cache_files(const Updater& updater, const CheckedRecipe& recipe) {
  // Members with the same stored data share one cache file, so a second removal may find nothing.
  // Errors are ignored because the pack is already in place.
  std::error_code ignored;
  for (const PreparedMember& member : recipe.members)
    fs::remove(member_cache_file(updater.work, member.compressed_sha256), ignored);
}

}  // namespace

void rebuild(Updater& updater, const ReleaseRow& row, const fs::path& target,
             const fs::path& temporary_name) {
  const Json document = updater.signed_document(row.pack_patch.value());
  const CheckedRecipe recipe = check_recipe(updater, row, document);

  const fs::path old_path = updater.path(updater.root, row.path);
  fs::create_directories(target.parent_path());
  std::unique_ptr<OldPack> old_pack = OldPack::open(old_path);
  TemporaryFile temporary(temporary_name);
  // The PackOutput lives only inside write_pack, so its handle is closed before the file is
  // measured, renamed or, after a failure, removed.
  write_pack(updater, recipe, old_pack.get(), temporary.path());
  // The whole file, read back from storage: every header, member and the
  // tail were checked one by one, and this proves they add up to the pack.
  if (fs::file_size(temporary.path()) != row.size || digest(temporary.path()) != row.sha256)
    throw UpdateError(REBUILT_PACK_UNVERIFIED);
  platform::rename_path(temporary.path(), target);
  delete_cache_files(updater, recipe);
}

}  // namespace pallion
