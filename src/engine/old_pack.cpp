/*
 * Looks up a member of the installed pack by name and streams its data, still in the stored form,
 * into the pack being built. An unusable file becomes a null pointer in open, so a caller tests
 * for it once. Each copy then moves the shared raw stream to the entry it needs, so members may be
 * asked for in any order. When copy gives false, part of the data may already be written.
 */
#include "engine/old_pack.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "engine/pack_output.hpp"
#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_check.hpp"
#include "engine/updater.hpp"
#include "support/zip_format.hpp"

namespace pallion {

namespace fs = std::filesystem;

std::unique_ptr<OldPack> OldPack::open(const fs::path& path) {
  std::error_code ignored;
  if (!fs::is_regular_file(path, ignored)) return nullptr;
  try {
    ZipReader reader(path);
    std::ifstream raw(path, std::ios::binary);
    if (!raw) return nullptr;
    return std::unique_ptr<OldPack>(new OldPack(std::move(reader), std::move(raw)));
  } catch (const ZipError&) {
    return nullptr;
  } catch (const std::system_error&) {
    return nullptr;
  }
}

OldPack::OldPack(ZipReader reader, std::ifstream raw)
    : reader_(std::move(reader)), raw_(std::move(raw)) {}

bool OldPack::copy(const Updater& updater, const PreparedMember& member, MemberData& data) {
  const ZipEntry* entry = reader_.find(member.name);
  if (entry == nullptr || entry->compressed_size != member.compressed_size ||
      entry->method != member.method)
    return false;
  std::string fixed(MIN_MEMBER_HEADER, '\0');
  // A short read in an earlier call leaves the stream failed, and a seek on a failed stream does
  // nothing.
  raw_.clear();
  raw_.seekg(static_cast<std::streamoff>(entry->local_header_offset));
  raw_.read(fixed.data(), static_cast<std::streamsize>(fixed.size()));
  if (raw_.gcount() != static_cast<std::streamsize>(fixed.size()) ||
      zip::read_u32(reinterpret_cast<const unsigned char*>(fixed.data())) !=
          zip::LOCAL_HEADER_SIGNATURE)
    return false;
  // With a name of 12 bytes and an extra field of 4, the data begins 30 + 12 + 4 = 46 bytes after
  // the header's start.
  raw_.seekg(static_cast<std::streamoff>(entry->local_header_offset +
                                         member_header_fields(fixed).length()));
  std::vector<char> piece(PACK_PIECE);
  for (std::uint64_t left = member.compressed_size; left > 0 && raw_;) {
    updater.check_cancel();
    raw_.read(piece.data(),
              static_cast<std::streamsize>(std::min<std::uint64_t>(left, PACK_PIECE)));
    const auto got = static_cast<std::uint64_t>(std::max<std::streamsize>(raw_.gcount(), 0));
    if (got == 0) break;
    data.write(std::string_view(piece.data(), got));
    left -= got;
  }
  // Equal size and method do not prove equal content, so the digest decides; a read that ended
  // early fails on the count.
  return data.complete();
}

}  // namespace pallion
