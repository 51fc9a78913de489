/*
 * Tests a recipe in full and turns it into the CheckedRecipe that the rebuild works from.
 * check_recipe ties the document to the manifest row, then tests the address and the list, and
 * hands the members in order to one RecipeMemberTests. That object carries the end of the last
 * member and the names seen so far, so prepare must run once for each member in file order, and
 * finish after the last. The first failed test throws and ends the check.
 */
#include "engine/pack_recipe_check.hpp"

#include <optional>

#include "engine/pack_recipe.hpp"
#include "support/base64.hpp"
#include "support/digest.hpp"
#include "support/unicode_text.hpp"

namespace pallion {

namespace {

constexpr std::size_t MAX_MEMBERS = 100000;
constexpr std::uint64_t MAX_MEMBER_SIZE = 8589934592;  // 8 GiB, as a manifest row

// The pointer leads into the object and holds only while that document lives. A missing key gives
// null, which the callers test for.
const Json* member_of(const Json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A JSON integer of 0 or more; a boolean or a real is none.
std::optional<std::uint64_t> natural(const Json* value) {
  // This holds for unsigned values too. They are returned before the signed read, so one above the
  // int64 range keeps its value, while -1 gives nothing.
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  const auto signed_value = value->get<std::int64_t>();
  if (signed_value < 0) return std::nullopt;
  return static_cast<std::uint64_t>(signed_value);
}

const std::string& text_or_fail(const Json* value, const char* reason) {
  if (value == nullptr || !value->is_string()) throw RecipeError(reason);
  return value->get_ref<const std::string&>();
}

std::string strict_base64(const Json* value, const char* reason) {
  // A missing value, one that is no text and one that does not decode all end in the same reason.
  try {
    return base64_decode(text_or_fail(value, reason));
  } catch (const InvalidBase64&) {
    throw RecipeError(reason);
  }
}

// A signature does not tell which version a recipe belongs to, so its digest and size must equal
// the row's.
void check_same_pack(const ReleaseRow& row, const Json& recipe) {
  const Json* protocol = member_of(recipe, "protocol");
  const Json* sha256 = member_of(recipe, "sha256");
  const Json* size = member_of(recipe, "size");
  bool same = protocol && protocol->is_number() && *protocol == RECIPE_PROTOCOL && sha256 &&
              sha256->is_string() && *sha256 == row.sha256 && size && size->is_number() &&
              *size == row.size;
  if (!same) throw UpdateError("Receita de recursos de outra versão.");
}

// The address must lie under the update origin.
std::string checked_url(const Updater& updater, const Json& recipe) {
  const Json* url = member_of(recipe, "url");
  if (url == nullptr || !url->is_string())
    throw MalformedDocument("the pack recipe has no text \"url\"");
  (void)updater.address(url->get<std::string>());
  return url->get<std::string>();
}

int method_of(const Json& member) {
  auto method = natural(member_of(member, "method"));
  if (!method || (*method != 0 && *method != 8)) throw RecipeError("format");
  return static_cast<int>(*method);
}

}  // namespace

// The row is kept by reference and must outlive this object.
RecipeMemberTests::RecipeMemberTests(const ReleaseRow& row, LoosePath loose_path)
    : row_(row), loose_path_(std::move(loose_path)), root_(resource_root(row.path)) {}

void RecipeMemberTests::check_list(const Json* members) {
  if (members == nullptr || !members->is_array() || members->empty() ||
      members->size() > MAX_MEMBERS)
    throw UpdateError("Lista de recursos inválida.");
}

// In the order in which the player's installation is at stake: the loose
// path first, then the header, the sizes and the place of the data.
PreparedMember RecipeMemberTests::prepare(const Json& member) {
  if (!member.is_object()) throw RecipeError("format");
  PreparedMember prepared;
  prepared.name = text_or_fail(member_of(member, "name"), "format");
  prepared.loose = loose_path_(root_ + prepared.name);
  // Names that differ only in case, such as A.png and a.png, would mean the same loose file on
  // Windows, so the set holds folded names.
  if (!folded_names_.insert(casefold(prepared.name)).second) throw RecipeError("duplicate");
  prepared.header = strict_base64(member_of(member, "header"), "header");
  prepared.method = method_of(member);
  if (auto fault = member_header_fault(prepared.header, prepared.name, prepared.method))
    throw RecipeError(*fault);
  place(member, prepared);
  return prepared;
}

void RecipeMemberTests::place(const Json& member, PreparedMember& prepared) {
  auto offset = natural(member_of(member, "offset"));
  auto compressed_size = natural(member_of(member, "compressedSize"));
  auto size = natural(member_of(member, "size"));
  if (!offset || !compressed_size || !size) throw RecipeError("size");
  prepared.compressed_sha256 = text_or_fail(member_of(member, "compressedSha256"), "range");
  // With a row of 1000 bytes, end_ at 142 and a header of 40, the offset must be 182, and a
  // compressedSize of 300 moves end_ to 482. Bounding compressedSize before the sum keeps a huge
  // value from wrapping it round. The unpacked size has its own limit and does not move end_.
  if (*offset != end_ + prepared.header.size() || *size > MAX_MEMBER_SIZE ||
      *compressed_size > row_.size || !is_sha256_hex(prepared.compressed_sha256))
    throw RecipeError("range");
  end_ = *offset + *compressed_size;
  if (end_ > row_.size) throw RecipeError("range");
  prepared.offset = *offset;
  prepared.compressed_size = *compressed_size;
  prepared.size = *size;
}

std::string RecipeMemberTests::finish(const Json* tail) const {
  std::string bytes = strict_base64(tail, "tail");
  // With end_ at 482 and a row of 1000 bytes, the tail must decode to 518. Since each member
  // begins where the one before ends, this leaves no byte of the pack undescribed.
  if (end_ + bytes.size() != row_.size) throw RecipeError("tail");
  return bytes;
}

std::string resource_root(const std::string& pack_path) {
  return pack_path.starts_with("_internal/native/packs/") ? "_internal/native/" : "_internal/data/";
}

CheckedRecipe check_recipe(const Updater& updater, const ReleaseRow& row, const Json& recipe) {
  if (!recipe.is_object()) throw MalformedDocument("the pack recipe is not a JSON object");
  check_same_pack(row, recipe);
  CheckedRecipe checked{.url = checked_url(updater, recipe)};
  const Json* members = member_of(recipe, "members");
  // A null pointer is refused here, so members may be dereferenced below, and the limit on the
  // count also bounds the reserve.
  RecipeMemberTests::check_list(members);
  RecipeMemberTests tests(
      row, [&updater](const std::string& name) { return updater.path(updater.root, name); });
  checked.members.reserve(members->size());
  for (const Json& member : *members) checked.members.push_back(tests.prepare(member));
  checked.tail = tests.finish(member_of(recipe, "tail"));
  return checked;
}

}  // namespace pallion
