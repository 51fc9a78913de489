/*
 * Describes a finished pack by walking it from byte 0, with the ZIP reader giving the entries and
 * a plain stream the raw bytes. build_recipe keeps a running end: check_entry demands that the
 * next entry begin there, local_header reads the header, and stored_data_digest hashes the data
 * behind it, after which end moves on. The bytes after the last member go whole into the tail, so
 * members and tail together cover the file. A broken requirement throws, so no partial recipe is
 * returned.
 */
#include "engine/pack_recipe_builder.hpp"

#include <algorithm>
#include <fstream>
#include <vector>

#include "engine/pack_recipe.hpp"
#include "support/base64.hpp"
#include "support/digest.hpp"
#include "support/zip_format.hpp"
#include "support/zip_reader.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

// The launcher refuses a recipe with no members or with more than this many.
constexpr std::size_t MAX_MEMBERS = 100000;

[[noreturn]] void refuse(const std::string& why) {
  throw PackRequirementError(why);
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::string read_at(std::ifstream& file, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  // A read cut short by the end of the file leaves the stream failed, and seekg would then not
  // move it. Clearing first makes each call independent of the one before.
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return bytes;
}

std::string local_header(std::ifstream& file, std::uint64_t start, const std::string& who) {
  std::string header = read_at(file, start, MIN_MEMBER_HEADER);
  if (header.size() < MIN_MEMBER_HEADER) refuse(who + ": its local header is cut off");
  const MemberHeaderFields fields = member_header_fields(header);
  // The fixed 30 bytes tell how much follows: a name of 12 bytes and no extra field give a length
  // of 42, so 12 more are read. The signature is left to member_header_fault in build_recipe.
  header += read_at(file, start + MIN_MEMBER_HEADER, fields.length() - MIN_MEMBER_HEADER);
  if (header.size() != fields.length()) refuse(who + ": its local header is cut off");
  return header;
}

std::string stored_data_digest(std::ifstream& file, std::uint64_t offset, std::uint64_t size,
                               const std::string& who) {
  Sha256 hash;
  std::vector<char> piece(PACK_PIECE);
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  // A size of 600000 is read as 262144, 262144 and 75712 bytes. A size of 0 skips the loop and
  // gives the digest of no bytes. A short read is still hashed, and only a read of nothing
  // refuses.
  for (std::uint64_t left = size; left > 0;) {
    file.read(piece.data(),
              static_cast<std::streamsize>(std::min<std::uint64_t>(left, PACK_PIECE)));
    const auto got = static_cast<std::uint64_t>(std::max<std::streamsize>(file.gcount(), 0));
    if (got == 0) refuse(who + ": its data runs past the end of the file");
    hash.update(piece.data(), got);
    left -= got;
  }
  return hash.hex();
}

void check_entry(const ZipEntry& entry, std::uint64_t end, const std::string& who) {
  // The first entry is compared with 0, so bytes in front of the first member are refused too.
  if (entry.local_header_offset != end)
    refuse(who + " does not begin where the previous member ends (byte " + std::to_string(end) +
           "): gap, overlap or central directory out of file order");
  if (entry.is_encrypted()) refuse(who + " is encrypted");
  if (entry.has_data_descriptor())
    refuse(who + " is followed by a data descriptor (a streaming writer's layout)");
  if (entry.method != zip::METHOD_STORED && entry.method != zip::METHOD_DEFLATED)
    refuse(who + " uses compression method " + std::to_string(entry.method) +
           "; only 0 (stored) and 8 (deflate) can be rebuilt");
  if (entry.is_folder()) refuse(who + " is a folder entry");
}

Json member_object(const ZipEntry& entry, const std::string& header, std::uint64_t offset,
                   const std::string& compressed_sha256) {
  Json member = Json::object();
  member["name"] = entry.name;
  member["offset"] = offset;
  member["compressedSize"] = entry.compressed_size;
  member["compressedSha256"] = compressed_sha256;
  member["size"] = entry.uncompressed_size;
  member["method"] = entry.method;
  // The header is kept byte for byte, since fields such as its time stamp and extra field appear
  // nowhere else in the recipe.
  member["header"] = base64_encode(header);
  return member;
}

}  // namespace

Json build_recipe(const fs::path& path, const std::string& url) {
  ZipReader reader(path);
  std::ifstream file(path, std::ios::binary);
  if (!file) refuse("cannot read " + path.string());
  if (reader.entries().empty()) refuse("the pack has no members");
  if (reader.entries().size() > MAX_MEMBERS)
    refuse("the pack has more than " + std::to_string(MAX_MEMBERS) + " members");

  Json members = Json::array();
  std::uint64_t end = 0;
  for (const ZipEntry& entry : reader.entries()) {
    const std::string who = "member \"" + entry.name + "\"";
    check_entry(entry, end, who);
    const std::string header = local_header(file, end, who);
    if (member_header_fault(header, entry.name, entry.method))
      refuse(who + ": its local header disagrees with its central directory entry");
    // A first member with a header of 42 bytes and 100 bytes of data gets offset 42 and moves end
    // to 142, where the next entry must begin.
    const std::uint64_t offset = end + header.size();
    members.push_back(member_object(entry, header, offset,
                                    stored_data_digest(file, offset, entry.compressed_size, who)));
    end = offset + entry.compressed_size;
  }
  // The ZIP reader keeps each member's data before the directory, not
  // before the next member: the last one's may still run into it.
  if (end > reader.central_directory_offset())
    refuse("the last member's data runs into the central directory");
  // Only a smaller end is left to refuse here. Past this test the tail starts exactly at the
  // central directory.
  if (end != reader.central_directory_offset())
    refuse("bytes lie between the last member's data and the central directory");
  const std::uint64_t size = fs::file_size(path);
  std::string tail = read_at(file, end, static_cast<std::size_t>(size - end));
  if (tail.size() != size - end) refuse("cannot read the end of " + path.string());

  Json recipe = Json::object();
  recipe["protocol"] = RECIPE_PROTOCOL;
  recipe["sha256"] = digest(path);
  recipe["size"] = size;
  recipe["url"] = url;
  recipe["members"] = std::move(members);
  recipe["tail"] = base64_encode(tail);
  return recipe;
}

}  // namespace pallion
