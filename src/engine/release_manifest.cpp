#include "engine/release_manifest.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "engine/name_rules.hpp"
#include "engine/update_error.hpp"
#include "support/digest.hpp"
#include "support/unicode_text.hpp"

namespace pallion {

namespace {

constexpr int SPOKEN_PROTOCOL = 2;
constexpr std::uint64_t MAX_ARCHIVE_BYTES = 34359738368;  // 32 GiB

constexpr const char* TOO_OLD = "Baixe a versão mais recente do atualizador no site do jogo.";
constexpr const char* BAD_VERSION = "Versão de atualização inválida.";
constexpr const char* OTHER_VERSION = "Manifesto de outra versão.";
constexpr const char* BAD_FILE = "Arquivo de atualização inválido.";
constexpr const char* BAD_LIST = "Lista de arquivos inválida.";
constexpr const char* DUPLICATE = "Arquivo duplicado no manifesto.";
constexpr const char* BAD_HASH = "Hash inválido.";
constexpr const char* BAD_RANGE = "Trecho de arquivo inválido.";

// The pointer leads into the document and is valid only as long as that is. Null means the key is
// absent; a key whose value is JSON null still gives a pointer.
const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const Json& required_member(const Json& object, const char* key, const char* where) {
  const Json* value = member(object, key);
  if (value == nullptr) throw MalformedDocument(std::string(where) + " lacks \"" + key + "\"");
  return *value;
}

const std::string& required_text(const Json& object, const char* key, const char* where) {
  const Json& value = required_member(object, key, where);
  if (!value.is_string()) {
    throw MalformedDocument(std::string(where) + ": \"" + key + "\" is not text");
  }
  return value.get_ref<const std::string&>();
}

void require_object(const Json& value, const char* what) {
  if (!value.is_object()) throw MalformedDocument(std::string(what) + " is not a JSON object");
}

// Integers are numbers written without fraction or exponent; the parser
// keeps those, and only those, as integer kinds. Booleans are never numbers.
bool is_integer(const Json* value) {
  return value != nullptr && value->is_number_integer();
}

// A non-negative integer up to `most`, or nothing.
std::optional<std::uint64_t> count(const Json* value, std::uint64_t most) {
  if (!is_integer(value)) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number <= most) return number;
    return std::nullopt;
  }
  // The sign is tested before the cast: -1 would turn into 18446744073709551615, which a limit of
  // UNBOUNDED would let through.
  const auto number = value->get<std::int64_t>();
  if (number < 0 || static_cast<std::uint64_t>(number) > most) return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

// As a limit for count, this leaves only the test for a non-negative integer; the caller compares
// the value with something else or takes it as it is.
constexpr std::uint64_t UNBOUNDED = ~std::uint64_t{0};

// "protocol" and "method" compare as numbers, so 8.0 is 8.
bool number_is(const Json* value, int expected) {
  if (value == nullptr || !value->is_number()) return false;
  if (value->is_number_float()) return value->get<double>() == expected;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>() == std::uint64_t(expected);
  return value->get<std::int64_t>() == expected;
}

// An absent method is invalid too, as number_is refuses null.
bool valid_method(const Json* value) {
  return number_is(value, 0) || number_is(value, 8);
}

// "1-2" passes and "1.2" does not. Without dots and separators, a version used as a folder name
// cannot climb out of its parent folder.
bool valid_version(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Equal as JSON values; a member missing on one side only is unequal.
bool same_member(const Json& head, const Json& manifest, const char* key) {
  const Json* ours = member(head, key);
  const Json* theirs = member(manifest, key);
  // Two null pointers compare equal, so a key absent from both documents counts as the same.
  if (ours == nullptr || theirs == nullptr) return ours == theirs;
  return *ours == *theirs;
}

// The archive's size when the manifest has one; 0 stands for none, since a
// real archive holds at least one byte.
std::optional<std::uint64_t> check_archive(const Json& manifest,
                                           const AddressCheck& check_address) {
  const Json* archive = member(manifest, "archive");
  if (archive == nullptr || archive->is_null()) return std::nullopt;
  require_object(*archive, "the manifest's \"archive\"");
  check_address(required_text(*archive, "url", "the manifest's archive"));
  const std::optional<std::uint64_t> bytes =
      count(&required_member(*archive, "bytes", "archive"), MAX_ARCHIVE_BYTES);
  const std::string& sha256 = required_text(*archive, "sha256", "the manifest's archive");
  if (!bytes || *bytes == 0 || !is_sha256_hex(sha256)) throw UpdateError(BAD_FILE);
  return bytes;
}

// The row must have the key "object", which check_row has tested; its value may still be of any
// kind. Both sizes are held to the limit for one file, and the address is looked at only once the
// value is known to be text.
void check_object_row(const Json& row, const AddressCheck& check_address) {
  const Json& object = row.at("object");
  const bool valid = object.is_string() && count(member(row, "size"), MAX_FILE_BYTES) &&
                     count(member(row, "objectSize"), MAX_FILE_BYTES) &&
                     valid_method(member(row, "method"));
  if (!valid) throw UpdateError(BAD_FILE);
  check_address(object.get_ref<const std::string&>());
}

void check_range_row(const Json& row, std::optional<std::uint64_t> archive_bytes) {
  if (!archive_bytes) throw UpdateError(BAD_RANGE);
  // A range row without a method is a malformed document, while one with a wrong method gets the
  // player's message for a bad range.
  const Json& method = required_member(row, "method", "a range row of the manifest");
  const auto size = count(member(row, "size"), MAX_FILE_BYTES);
  // Offset and length need no fixed limit because the archive bounds them. With an archive of 1000
  // bytes, offset 900 and length 100 fit exactly, and length 101 does not. The offset is compared
  // first, so the subtraction cannot go below zero.
  const auto offset = count(member(row, "offset"), UNBOUNDED);
  const auto length = count(member(row, "compressedSize"), UNBOUNDED);
  // Written so that a huge offset cannot wrap the sum around.
  const bool fits =
      offset && length && *offset <= *archive_bytes && *length <= *archive_bytes - *offset;
  if (!size || !fits || !valid_method(&method)) throw UpdateError(BAD_RANGE);
}

// Case folding makes names equal that a case-insensitive file system would
// store as one file, so no row can overwrite another on the player's disk.
void check_row(const Json& row, std::optional<std::uint64_t> archive_bytes, const Layout& layout,
               const AddressCheck& check_address, std::unordered_set<std::string>& folded) {
  require_object(row, "a row of the manifest's \"files\"");
  const Json& path = required_member(row, "path", "a row of the manifest");
  if (!path.is_string()) throw UpdateError(std::string(INVALID_NAME_MESSAGE));
  const std::string name = relative(path.get_ref<const std::string&>(), layout);
  if (!folded.insert(casefold(name)).second) throw UpdateError(DUPLICATE);
  if (!is_sha256_hex(required_text(row, "sha256", "a row of the manifest"))) {
    throw UpdateError(BAD_HASH);
  }
  if (row.contains("object")) {
    check_object_row(row, check_address);
  } else {
    check_range_row(row, archive_bytes);
  }
}

}  // namespace

// The protocol is tested before the rest, so a player whose launcher is too old for the feed is
// told to get a new one, whatever else the head holds.
void check_feed_head(const Json& head) {
  require_object(head, "the feed head");
  if (!number_is(member(head, "protocol"), SPOKEN_PROTOCOL)) throw UpdateError(TOO_OLD);
  const Json* version = member(head, "version");
  if (version != nullptr && !version->is_string()) {
    throw MalformedDocument("the feed head's \"version\" is not text");
  }
  const bool valid = version != nullptr && valid_version(version->get_ref<const std::string&>());
  // An absent version gets the same message as a badly spelt one. The sequence must be written as
  // an integer: 7 passes, 7.0 does not.
  if (!valid || !is_integer(member(head, "sequence"))) throw UpdateError(BAD_VERSION);
}

// Tests only that the address is text, not where it leads.
std::string manifest_address(const Json& head) {
  require_object(head, "the feed head");
  return required_text(head, "manifest", "the feed head");
}

// The manifest's own version, sequence and protocol get no test but equality with the head, so the
// head must have passed check_feed_head for them to mean anything.
void check_manifest_head(const Json& head, const Json& manifest) {
  require_object(head, "the feed head");
  require_object(manifest, "the manifest");
  for (const char* key : {"version", "sequence", "protocol"}) {
    if (!same_member(head, manifest, key)) throw UpdateError(OTHER_VERSION);
  }
}

// Gives the size that ManifestRowChecks needs, so it runs before any row is checked.
std::optional<std::uint64_t> check_manifest_archive(const Json& manifest,
                                                    const AddressCheck& check_address) {
  require_object(manifest, "the manifest");
  return check_archive(manifest, check_address);
}

// An empty list passes here; it fails in ManifestRowChecks::finish, where the required file is
// missing.
void check_row_count(std::size_t rows) {
  if (rows > MANIFEST_ROWS_LIMIT) throw UpdateError(BAD_LIST);
}

// One object serves one manifest, since the names it has seen add up from row to row.
ManifestRowChecks::ManifestRowChecks(std::optional<std::uint64_t> archive_bytes,
                                     const Layout& layout, const AddressCheck& check_address)
    : archive_bytes_(archive_bytes), layout_(layout), check_address_(check_address) {}

void ManifestRowChecks::check(const Json& row) {
  check_row(row, archive_bytes_, layout_, check_address_, folded_);
}

// Belongs after the last row. Both sides are case folded, so a row that spells the required name
// in other case still counts.
void ManifestRowChecks::finish() const {
  if (!folded_.contains(casefold(layout_.required()))) throw UpdateError(layout_.missing());
}

// Without `row_failed` the first bad row ends the check. With it, each bad row is reported by its
// index and the check goes on, so a normal return does not mean that every row passed. Failures of
// the head, the archive, the list or the required file are thrown either way.
void check_manifest(const Json& head, const Json& manifest, const Layout& layout,
                    const AddressCheck& check_address, const RowFailure& row_failed) {
  check_manifest_head(head, manifest);
  ManifestRowChecks rows(check_manifest_archive(manifest, check_address), layout, check_address);
  const Json& files = required_member(manifest, "files", "the manifest");
  if (!files.is_array()) throw UpdateError(BAD_LIST);
  check_row_count(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    try {
      rows.check(files[index]);
    } catch (const UpdateError& failure) {
      if (!row_failed) throw;
      row_failed(index, failure);
    } catch (const MalformedDocument& failure) {
      if (!row_failed) throw;
      row_failed(index, failure);
    }
  }
  rows.finish();
}

// Does not repeat the tests of the address, the hash or a size of zero; those are
// check_manifest_archive's.
std::optional<ReleaseArchive> release_archive(const Json& manifest) {
  require_object(manifest, "the manifest");
  const Json* archive = member(manifest, "archive");
  if (archive == nullptr || archive->is_null()) return std::nullopt;
  require_object(*archive, "the manifest's \"archive\"");
  const auto bytes = count(&required_member(*archive, "bytes", "the archive"), MAX_ARCHIVE_BYTES);
  if (!bytes) throw MalformedDocument("the archive's \"bytes\" is not a size");
  return ReleaseArchive{required_text(*archive, "url", "the archive"), *bytes,
                        required_text(*archive, "sha256", "the archive")};
}

// Sizes have no upper limit here and ranges are not compared with the archive, so the row should
// have passed ManifestRowChecks. Only the fields of the row's own kind are filled; the other
// kind's keep their defaults.
ReleaseRow release_row(const Json& row) {
  require_object(row, "a manifest row");
  auto size_of = [&row](const char* key) {
    const auto value = count(member(row, key), UNBOUNDED);
    if (!value)
      throw MalformedDocument(std::string("a manifest row's \"") + key + "\" is not a size");
    return *value;
  };
  ReleaseRow result;
  result.path = required_text(row, "path", "a manifest row");
  result.sha256 = required_text(row, "sha256", "a manifest row");
  result.size = size_of("size");
  if (row.contains("object")) {
    result.object = required_text(row, "object", "an object row");
    result.object_size = size_of("objectSize");
  } else {
    result.offset = size_of("offset");
    result.compressed_size = size_of("compressedSize");
  }
  const Json* method = member(row, "method");
  if (!valid_method(method)) throw MalformedDocument("a manifest row's \"method\" is not 0 or 8");
  // A method written as 8.0 is valid, so it is brought to the plain integer here.
  result.method = number_is(method, 8) ? 8 : 0;
  // The row checks do not look at "packPatch", so its kind is tested here for the first time. It
  // may be absent, but null is refused as not being text.
  if (const Json* patch = member(row, "packPatch")) {
    if (!patch->is_string()) throw MalformedDocument("a manifest row's \"packPatch\" is not text");
    result.pack_patch = patch->get<std::string>();
  }
  return result;
}

// The rows keep the manifest's order, so an index given to `row_failed` fits this list too. One
// malformed row fails the whole list.
std::vector<ReleaseRow> release_rows(const Json& manifest) {
  require_object(manifest, "the manifest");
  const Json& files = required_member(manifest, "files", "the manifest");
  if (!files.is_array()) throw MalformedDocument("the manifest's \"files\" is not a list");
  std::vector<ReleaseRow> rows;
  rows.reserve(files.size());
  for (const Json& row : files) rows.push_back(release_row(row));
  return rows;
}

Release read_release(const Json& manifest) {
  Release release;
  release.version = required_text(manifest, "version", "the manifest");
  // Copied as the JSON value it is, without a test of its kind.
  release.sequence = required_member(manifest, "sequence", "the manifest");
  release.archive = release_archive(manifest);
  release.rows = release_rows(manifest);
  return release;
}

// Tells only that the layout's required file is there, not that its content is right or that other
// files exist.
bool installed(const std::filesystem::path& root, const Layout& layout) {
  std::filesystem::path file = root;
  for (std::string_view segment : name_segments(layout.required())) {
    file /= std::filesystem::path(std::u8string(segment.begin(), segment.end()));
  }
  // With an error code, a missing file or a folder that cannot be read gives false instead of an
  // exception.
  std::error_code error;
  return std::filesystem::is_regular_file(file, error);
}

}  // namespace pallion
