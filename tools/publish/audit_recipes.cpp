/*
 * Audits the recipes of the resource packs among the rows and proves that each accepted one really
 * yields the row's file. For a pack row with a recipe, the signed document is fetched and checked
 * first, and the members it lists then drive a streamed rebuild from the published pack. Nothing
 * is written to disk: the rebuilt pack exists only as a running hash and a length.
 */
#include "publish/audit_recipes.hpp"

#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_check.hpp"
#include "engine/verification_messages.hpp"
#include "publish/content_check.hpp"
#include "support/digest.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

std::optional<CheckedRecipe> checked_recipe(AuditContext& audit, const AuditedRow& audited,
                                            const std::string& where) {
  // The recipe address must be set, since it is dereferenced here; audit_recipes skips rows
  // without one.
  const auto file = served_file(audit, where, *audited.row.pack_patch,
                                "Não foi possível consultar a versão (HTTP 404).");
  if (!file) return std::nullopt;
  const auto recipe = signed_file(audit, *file, Updater::DEFAULT_LIMIT);
  if (!recipe) return std::nullopt;
  const std::string name = audit.files.name(*file);
  try {
    return check_recipe(audit.updater, audited.row, *recipe);
  } catch (const RecipeError& e) {
    audit.report.refused(name, where + ": the recipe fails its \"" + e.reason() + "\" test",
                         e.what());
  } catch (const UpdateError& e) {
    audit.report.refused(name, where + ": the recipe is refused", e.what());
  } catch (const MalformedDocument& e) {
    audit.report.refused(name, where + ": " + e.what(), GENERIC);
  }
  return std::nullopt;
}

// The pack a player rebuilds from the recipe and the published pack alone.
void rebuild_in_stream(AuditContext& audit, const AuditedRow& audited, const CheckedRecipe& recipe,
                       const std::string& where) {
  const auto pack = served_file(audit, where, recipe.url, NOT_SERVED);
  if (!pack) return;
  const std::string name = audit.files.name(*pack);
  const std::uint64_t pack_size = fs::file_size(*pack);
  // Hashes headers, member data and tail in the order in which they stand in the rebuilt pack;
  // another order would give another SHA-256.
  Sha256 rebuilt;
  std::uint64_t length = 0;
  bool members_good = true;
  for (const PreparedMember& member : recipe.members) {
    rebuilt.update(member.header);
    length += member.header.size();
    // Subtracting instead of adding offset and size avoids a sum that wraps round. In a pack of
    // 100 bytes, a member at offset 90 with 20 bytes fails because 20 > 10; the first test keeps
    // the subtraction from going below zero.
    if (member.offset > pack_size || member.compressed_size > pack_size - member.offset) {
      audit.report.refused(name, where + ": member " + member.name + " lies past the pack's end",
                           NOT_SERVED);
      return;
    }
    // One pass over the data feeds two hashes: this one for the member alone, the other for the
    // whole pack.
    Sha256 data;
    read_range(*pack, member.offset, member.compressed_size, [&](const char* b, std::size_t n) {
      data.update(b, n);
      rebuilt.update(b, n);
    });
    length += member.compressed_size;
    if (data.hex() != member.compressed_sha256) {
      audit.report.refused(name,
                           where + ": member " + member.name + "'s data is not the " +
                               member.compressed_sha256 + " its recipe names",
                           RESOURCE_UNVERIFIED);
      // The loop goes on, so that other damaged members are reported too.
      members_good = false;
    }
  }
  rebuilt.update(recipe.tail);
  length += recipe.tail.size();
  const std::string sha = rebuilt.hex();
  // A damaged member already explains a wrong total, so the whole pack is judged only when its
  // members are good. What remains to be caught is a fault in the recipe's own headers, tail or
  // member order.
  if (members_good && (length != audited.row.size || sha != audited.row.sha256))
    audit.report.refused(name,
                         where + ": the rebuilt pack has " + std::to_string(length) +
                             " bytes with SHA-256 " + sha + ", the row says " +
                             std::to_string(audited.row.size) + " with " + audited.row.sha256,
                         REBUILT_PACK_UNVERIFIED);
}

}  // namespace

std::size_t audit_recipes(AuditContext& audit, const std::vector<AuditedRow>& rows) {
  std::size_t checked = 0;
  for (const AuditedRow& audited : rows) {
    const ReleaseRow& row = audited.row;
    if (!is_resource_pack(row.path)) continue;
    const std::string where = row_name(audited.index, row.path);
    if (!row.pack_patch) {
      // Without an object of its own, a changed pack is only ever rebuilt.
      if (!row.is_object())
        audit.report.refused(where, "a resource pack in the archive needs a recipe",
                             NO_PACK_RECIPE);
      continue;
    }
    // Counted before the check, so refused recipes are in the total as well.
    ++checked;
    if (const auto recipe = checked_recipe(audit, audited, where))
      rebuild_in_stream(audit, audited, *recipe, where);
  }
  return checked;
}

}  // namespace pallion::publish
