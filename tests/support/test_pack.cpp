/*
 * Builds ZIP archives in memory by appending to one string. make_pack writes each member's local
 * header and data, keeps its CRC, sizes and offset in a Written, and later replays those records
 * into the central directory before closing with the end record. sample_members supplies
 * repeatable input, and write_loose_files puts the same contents on disk.
 */
#include "support/test_pack.hpp"

#include <zlib.h>

#include <random>
#include <stdexcept>

#include "support/test_files.hpp"
#include "support/zip_format.hpp"

namespace pallion::testbench {

namespace {

using zip::put_u16;
using zip::put_u32;

// Window bits of -15 leave out zlib's own header and trailer, which is the form ZIP members hold.
std::string deflate_at(const std::string& content, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, content.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

// What the directory pass needs from the member pass. `offset` is where the local header starts in
// the pack, so it includes the bytes of before_first.
struct Written {
  std::uint32_t crc = 0;
  std::uint32_t compressed = 0, size = 0, offset = 0;
};

// Writes the run of fields that local and central headers have in common, up to the name length.
// With `sizes` false the CRC and both sizes are zero, because a data descriptor gives them later.
void put_fixed(std::string& out, const PackMember& m, std::uint16_t flags, const Written& w,
               bool sizes) {
  put_u16(out, 20);  // version needed
  put_u16(out, flags);
  put_u16(out, static_cast<std::uint16_t>(m.method));
  put_u16(out, 0);  // time
  put_u16(out, zip::DOS_DATE_1980);
  put_u32(out, sizes ? w.crc : 0);
  put_u32(out, sizes ? w.compressed : 0);
  put_u32(out, sizes ? w.size : 0);
  put_u16(out, static_cast<std::uint16_t>(m.name.size()));
}

}  // namespace

std::string stored_data(const PackMember& member) {
  return member.method == 8 ? deflate_at(member.content, member.level) : member.content;
}

std::string make_pack(const std::vector<PackMember>& members, const PackLayout& layout) {
  std::string out = layout.before_first;
  std::vector<Written> written;
  for (const PackMember& m : members) {
    const std::string data = m.stored.empty() ? stored_data(m) : m.stored;
    // The CRC and the uncompressed size come from `content` even when `stored` supplies the data,
    // so the two must belong together for the member to read back.
    Written w{
        .crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.content.data()),
                                                static_cast<uInt>(m.content.size()))),
        .compressed = static_cast<std::uint32_t>(data.size()),
        .size = static_cast<std::uint32_t>(m.content.size()),
        .offset = static_cast<std::uint32_t>(out.size())};
    const std::uint16_t flags = m.flags | (layout.data_descriptors ? zip::FLAG_DATA_DESCRIPTOR : 0);
    put_u32(out, zip::LOCAL_HEADER_SIGNATURE);
    put_fixed(out, m, flags, w, !layout.data_descriptors);
    put_u16(out, static_cast<std::uint16_t>(m.extra.size()));
    out += m.name + m.extra + data;
    if (layout.data_descriptors) {
      put_u32(out, 0x08074b50);
      put_u32(out, w.crc);
      put_u32(out, w.compressed);
      put_u32(out, w.size);
    }
    written.push_back(w);
  }
  out += layout.before_directory;
  // Taken after before_directory is appended, so the end record points past that filler to the
  // first central header.
  const std::size_t directory = out.size();
  for (std::size_t k = 0; k < members.size(); ++k) {
    // Reversed with three members, k = 0, 1, 2 gives i = 2, 1, 0. Using i for both the member and
    // its Written keeps every offset with its own name.
    const std::size_t i = layout.reversed_directory ? members.size() - 1 - k : k;
    const PackMember& m = members[i];
    put_u32(out, zip::CENTRAL_HEADER_SIGNATURE);
    put_u16(out, 20);  // version made by
    put_fixed(out, m, m.flags | (layout.data_descriptors ? zip::FLAG_DATA_DESCRIPTOR : 0),
              written[i], true);
    put_u16(out, 0);  // extra
    put_u16(out, 0);  // comment
    put_u16(out, 0);  // disk
    put_u16(out, 0);  // internal attributes
    put_u32(out, 0);  // external attributes
    put_u32(out, written[i].offset);
    out += m.name;
  }
  const std::size_t directory_size = out.size() - directory;
  put_u32(out, zip::END_SIGNATURE);
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, static_cast<std::uint16_t>(members.size()));
  put_u16(out, static_cast<std::uint16_t>(members.size()));
  put_u32(out, static_cast<std::uint32_t>(directory_size));
  put_u32(out, static_cast<std::uint32_t>(directory));
  put_u16(out, static_cast<std::uint16_t>(layout.comment.size()));
  out += layout.comment;
  return out;
}

std::vector<PackMember> sample_members(int count, std::size_t size, unsigned seed) {
  static const char* const words[] = {"map ",    "unit ",  "sprite ", "0.25 ",   "frame ",
                                      "sound\n", "layer ", "=",       "shader ", "12 "};
  std::vector<PackMember> members;
  for (int i = 0; i < count; ++i) {
    // Each member has its own generator, so its content does not depend on `count`. Seed 1 and
    // member 2 start from 1000005.
    std::mt19937 random(seed * 1000003u + static_cast<unsigned>(i));
    PackMember m;
    std::string number = std::to_string(i);
    // Number 42 gets 5 - 2 = 3 zeros and becomes "res/00042.bin". The min keeps the subtraction
    // from wrapping once a number has more than five digits.
    m.name =
        "res/" + std::string(5 - std::min<std::size_t>(5, number.size()), '0') + number + ".bin";
    while (m.content.size() < size) m.content += words[random() % std::size(words)];
    m.content.resize(size);
    members.push_back(std::move(m));
  }
  return members;
}

void write_loose_files(const std::filesystem::path& root, const std::vector<PackMember>& members) {
  for (const PackMember& m : members) write_file_bytes(root / m.name, m.content);
}

}  // namespace pallion::testbench
