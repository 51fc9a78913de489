/*
 * Reads and judges ZIP local headers for both the builder and the reader of recipes, so that each
 * holds a header to the same test. The size check in member_header_fault comes before the reads at
 * fixed offsets, and the length check before the look at the name.
 */
#include "engine/pack_recipe.hpp"

#include "support/zip_format.hpp"
#include "support/zip_reader.hpp"

namespace pallion {

namespace {

// In a recipe the next header follows directly on a member's data, which leaves no room for a data
// descriptor.
constexpr std::uint16_t UNSUPPORTED_FLAGS = zip::FLAG_ENCRYPTED | zip::FLAG_DATA_DESCRIPTOR;

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

bool names_member(std::string_view header, const MemberHeaderFields& fields,
                  std::string_view name) {
  try {
    // The flags go along because bit 11 of a ZIP header tells whether the name is UTF-8. A name
    // that cannot be decoded counts as another name.
    return decode_zip_name(header.substr(MIN_MEMBER_HEADER, fields.name_length), fields.flags) ==
           name;
  } catch (const ZipError&) {
    return false;
  }
}

}  // namespace

bool is_resource_pack(std::string_view path) {
  return (path.starts_with("_internal/packs/") || path.starts_with("_internal/native/packs/")) &&
         path.ends_with(".dat");
}

MemberHeaderFields member_header_fields(std::string_view header) {
  const unsigned char* p = bytes_of(header);
  // The reads are unchecked and reach up to byte 29, the last of the fixed part.
  return {.flags = zip::read_u16(p + 6),
          .method = zip::read_u16(p + 8),
          .name_length = zip::read_u16(p + 26),
          .extra_length = zip::read_u16(p + 28)};
}

std::optional<std::string> member_header_fault(std::string_view header, std::string_view name,
                                               int method) {
  if (header.size() < MIN_MEMBER_HEADER || header.size() > MAX_MEMBER_HEADER ||
      zip::read_u32(bytes_of(header)) != zip::LOCAL_HEADER_SIGNATURE)
    return "header";
  const MemberHeaderFields fields = member_header_fields(header);
  // The tests stop at the first failure, so names_member sees only a header that holds its whole
  // name. A name of 9 bytes without an extra field needs exactly 39 bytes.
  bool fits = (fields.flags & UNSUPPORTED_FLAGS) == 0 &&
              (fields.method == zip::METHOD_STORED || fields.method == zip::METHOD_DEFLATED) &&
              fields.method == method && header.size() == fields.length() &&
              names_member(header, fields, name);
  if (!fits) return "format";
  return std::nullopt;
}

std::filesystem::path member_cache_file(const std::filesystem::path& work,
                                        const std::string& compressed_sha256) {
  return work / (compressed_sha256 + ".member.part");
}

}  // namespace pallion
