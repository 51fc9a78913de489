#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The pack recipe: a signed JSON description of a ZIP resource pack, member
// by member, exact enough to rebuild the pack byte for byte from the old
// pack, the loose installed files and byte ranges of the published pack.
// The publisher writes recipes (pack_recipe_builder.hpp); the launcher reads
// them (pack_recipe_check.hpp, pack_rebuild.hpp). This header holds what both
// sides must agree on. Pure functions; any thread may call them.
namespace pallion {

inline constexpr int RECIPE_PROTOCOL = 1;
// Packs stream through in pieces of this size on both sides.
inline constexpr std::size_t PACK_PIECE = 262144;
// A local header: 30 fixed bytes plus at most 65535 bytes of name and of
// extra field each.
inline constexpr std::size_t MIN_MEMBER_HEADER = 30;
inline constexpr std::size_t MAX_MEMBER_HEADER = 131100;

// The local header fields a recipe relies on, little-endian at offsets 6, 8,
// 26 and 28.
struct MemberHeaderFields {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t name_length = 0;
  std::uint16_t extra_length = 0;

  std::size_t length() const { return MIN_MEMBER_HEADER + name_length + extra_length; }
};

// Whether a manifest name is a resource pack that recipes may describe: a
// ".dat" file under "_internal/packs/" or "_internal/native/packs/".
bool is_resource_pack(std::string_view path);

// Reads the fields of a header of at least MIN_MEMBER_HEADER bytes.
MemberHeaderFields member_header_fields(std::string_view header);

// Why a member's local header cannot stand in a recipe for a member of this
// name and method, or nothing when it can: "header" when it is too short,
// too long or lacks the local header signature; "format" when it is
// encrypted, followed by a data descriptor, of another method, of another
// length than its own fields give, or names another member.
std::optional<std::string> member_header_fault(std::string_view header, std::string_view name,
                                               int method);

// The work folder's file that holds one member's stored data while it is
// downloaded; members with the same stored data share it.
std::filesystem::path member_cache_file(const std::filesystem::path& work,
                                        const std::string& compressed_sha256);

}  // namespace pallion
