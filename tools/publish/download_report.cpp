/*
 * Works out the download between two releases from the origin folder's own files. report_download
 * loads the earlier manifest into a map from path to content, skips the rows that match it and
 * adds up the rest: whole files by transfer size, patchable packs member by member through
 * tally_pack. Two sets of digests keep shared content from being counted twice, and the totals
 * gather in one Tally.
 */
#include "publish/download_report.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_check.hpp"
#include "engine/raw_deflater.hpp"
#include "engine/transaction_files.hpp"
#include "engine/unpack.hpp"
#include "publish/content_check.hpp"
#include "support/digest.hpp"
#include "support/zip_reader.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

struct InstalledFile {
  std::string sha256;
  std::uint64_t size = 0;
};
using Installation = std::map<std::string, InstalledFile>;

// `bytes` covers whole files and pack members together and `member_bytes` the members alone, so
// the second is never larger than the first.
struct Tally {
  std::size_t changed = 0;
  std::uint64_t bytes = 0;
  std::uint64_t member_bytes = 0;
  std::size_t packs = 0;
  std::size_t members = 0;
  std::size_t members_fetched = 0;
};

std::optional<Installation> installation_of(AuditContext& audit, const std::string& previous) {
  const std::string where = "--previous " + previous;
  const fs::path file = audit.files.folder() / "manifests" / (previous + ".json");
  // The version's form is tested first, so a malformed one is refused without a look at the disk.
  if (!valid_version(previous) || !fs::is_regular_file(file)) {
    audit.report.problem(where, "the origin folder has no manifest of that version");
    return std::nullopt;
  }
  const std::optional<Json> manifest = signed_file(audit, file, MANIFEST_LIMIT);
  if (!manifest) return std::nullopt;
  Installation installed;
  try {
    for (const ReleaseRow& row : release_rows(*manifest))
      installed[row.path] = {row.sha256, row.size};
  } catch (const MalformedDocument& e) {
    audit.report.problem(audit.files.name(file), e.what());
    return std::nullopt;
  }
  return installed;
}

// The published copy of the pack a player has installed: packs lie under
// their content digest.
std::optional<ZipReader> old_pack(AuditContext& audit, const InstalledFile& installed) {
  const fs::path file = audit.files.folder() / "packs" / (installed.sha256 + ".dat");
  // A missing copy, or one that does not open as a ZIP, is not a problem to report: the members
  // then have to come from loose files or the download.
  if (!fs::is_regular_file(file)) return std::nullopt;
  try {
    return ZipReader(file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Tells whether the old pack holds the member's exact compressed data under the same name. Size
// and method are compared first because they need no reading; the digest of the raw entry decides,
// and an entry that cannot be read counts as absent.
bool in_old_pack(std::optional<ZipReader>& pack, const PreparedMember& member) {
  if (!pack) return false;
  const ZipEntry* entry = pack->find(member.name);
  if (entry == nullptr || entry->compressed_size != member.compressed_size ||
      entry->method != member.method)
    return false;
  Sha256 data;
  try {
    pack->read_raw(*entry, [&](std::string_view piece) { data.update(piece); });
  } catch (const std::exception&) {
    return false;
  }
  return data.hex() == member.compressed_sha256;
}

// The loose file serves when it is the member's content and, for a deflated
// member, the shared deflate parameters give back the member's exact data.
bool from_loose_file(const Installation& installed, const std::string& root, const fs::path& pack,
                     const PreparedMember& member) {
  // Member names are relative to the pack's resource root, so root plus name is the loose file's
  // path in the manifest.
  const auto loose = installed.find(root + member.name);
  if (loose == installed.end() || loose->second.size != member.size) return false;
  // A stored member's data is its content, so the two digests compare directly and the pack need
  // not be read.
  if (member.method == 0) return loose->second.sha256 == member.compressed_sha256;
  // One pass over the published pack feeds both hashes: inflated bytes go to `content` and,
  // through the deflater, to `again`. The player's loose file is known only by its manifest
  // digest, so the pack's copy of the content is used for the trial.
  Sha256 content;
  Sha256 again;
  std::uint64_t produced = 0;
  RawInflater inflater;
  RawDeflater deflater([&](std::string_view piece) { again.update(piece); });
  const RawInflater::Sink take = [&](const char* bytes, std::size_t count) {
    produced += count;
    content.update(bytes, count);
    deflater.feed({bytes, count});
  };
  try {
    read_range(pack, member.offset, member.compressed_size, [&](const char* b, std::size_t n) {
      // Allows one byte past the declared size: for a member of 100 bytes with 60 already out, the
      // bound is 41. Once 101 are out, later pieces are skipped.
      if (produced <= member.size) inflater.inflate({b, n}, member.size + 1 - produced, take);
    });
    // The deflater may hold back output until finish, so `again` is complete only after this call.
    deflater.finish();
  } catch (const std::exception&) {
    return false;
  }
  return content.hex() == loose->second.sha256 && again.hex() == member.compressed_sha256;
}

// The members of a changed pack that a player downloads, as the rebuild
// takes each from the first source that has it.
void tally_pack(AuditContext& audit, const ReleaseRow& row, const Installation& installed,
                std::set<std::string>& fetched, Tally& tally) {
  // The caller must make sure that the row has a pack_patch and that its path is in `installed`:
  // this line dereferences the one, and at() below throws without the other.
  const auto recipe_file = audit.files.file(*row.pack_patch);
  if (!std::holds_alternative<fs::path>(recipe_file)) return;
  const std::optional<Json> recipe =
      signed_file(audit, std::get<fs::path>(recipe_file), Updater::DEFAULT_LIMIT);
  if (!recipe) return;
  CheckedRecipe checked;
  try {
    checked = check_recipe(audit.updater, row, *recipe);
  } catch (const std::exception&) {
    return;  // reported by the recipe checks
  }
  const auto pack = audit.files.file(checked.url);
  if (!std::holds_alternative<fs::path>(pack)) return;
  std::optional<ZipReader> old = old_pack(audit, installed.at(row.path));
  // Counted only once the recipe and the pack are in hand, so the printed member figures cover
  // just the packs examined.
  ++tally.packs;
  for (const PreparedMember& member : checked.members) {
    ++tally.members;
    // The old pack is asked first; from_loose_file, which may inflate and deflate the whole
    // member, runs only when that fails.
    if (in_old_pack(old, member) ||
        from_loose_file(installed, resource_root(row.path), std::get<fs::path>(pack), member))
      continue;
    // The set is shared by all packs of the report, so data that two packs need adds its bytes
    // once. The second use still counts in `members`, but not in `members_fetched`.
    if (!fetched.insert(member.compressed_sha256).second) continue;
    ++tally.members_fetched;
    tally.bytes += member.compressed_size;
    tally.member_bytes += member.compressed_size;
  }
}

// Rounds to the nearest whole percent by adding half the divisor: 2 of 3 gives (200 + 1) / 3 = 67.
// A zero whole is answered first, as it would divide by zero.
std::string percent(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return "0%";
  return std::to_string((part * 100 + whole / 2) / whole) + "%";
}

}  // namespace

void report_download(AuditContext& audit, const Json& manifest, const std::vector<AuditedRow>& rows,
                     const std::string& previous) {
  const std::optional<Installation> installed = installation_of(audit, previous);
  if (!installed) return;
  Tally tally;
  std::set<std::string> fetched;  // contents downloaded once, whatever shares them
  std::set<std::string> members;  // member data, by its digest
  for (const AuditedRow& audited : rows) {
    const ReleaseRow& row = audited.row;
    const auto have = installed->find(row.path);
    if (have != installed->end() && have->second.sha256 == row.sha256 &&
        have->second.size == row.size)
      continue;
    ++tally.changed;
    // Counting by member needs an installed file at the same path to rebuild from; a pack new in
    // this release is counted whole, like any other file.
    if (row.pack_patch && have != installed->end() && is_resource_pack(row.path)) {
      tally_pack(audit, row, *installed, members, tally);
    } else if (fetched.insert(row.sha256).second) {
      tally.bytes += row.transfer_size();
    }
  }
  // Taken from the manifest and not from `rows`, which holds only the rows that passed the audit's
  // checks.
  const std::size_t total = manifest["files"].size();
  audit.report.out() << "from " << previous << ": " << tally.changed << " of " << total
                     << " rows change; a player downloads " << tally.bytes << " bytes, "
                     << percent(tally.member_bytes, tally.bytes) << " of them as pack members ("
                     << tally.members_fetched << " of " << tally.members << " members of "
                     << tally.packs << (tally.packs == 1 ? " pack" : " packs") << ")\n";
}

}  // namespace pallion::publish
