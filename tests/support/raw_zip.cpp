/*
 * Lays out a ZIP archive in one pass over the members, appending local headers and data to one
 * string while the matching central directory entries gather in a second. The directory is then
 * joined on behind the data, followed by the ZIP64 records when asked for and the classic end
 * record. Offsets are noted just before each part is written, so a test can find a field and
 * damage it.
 */
#include "support/raw_zip.hpp"

#include <zlib.h>

#include "support/test_files.hpp"

namespace pallion::testbench {
namespace {

// The optional signature that most writers put before a data descriptor.
constexpr uint32_t DESCRIPTOR_SIGNATURE = 0x08074b50;

uint32_t crc_of(std::string_view data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace

RawZip build_zip(const std::vector<RawMember>& members, bool zip64, std::string_view comment) {
  // This variable shares its name with the zip namespace. A name before :: is looked up only among
  // namespaces, types and templates, so zip::put_u32 still reaches the namespace.
  RawZip zip;
  std::string directory;
  for (const RawMember& m : members) {
    // Only the deflated method transforms the content; with another method number the bytes go in
    // unchanged under that number.
    std::string data =
        m.method == zip::METHOD_DEFLATED ? testbench::raw_deflate_bytes(m.content) : m.content;
    // Taken over the uncompressed content, as ZIP requires, whatever the method.
    uint32_t crc = crc_of(m.content);
    uint16_t flags = m.descriptor ? m.flags | zip::FLAG_DATA_DESCRIPTOR : m.flags;
    size_t offset = zip.bytes.size();
    zip.local.push_back(offset);
    std::string& out = zip.bytes;
    zip::put_u32(out, zip::LOCAL_HEADER_SIGNATURE);
    zip::put_u16(out, 20);
    zip::put_u16(out, flags);
    zip::put_u16(out, m.method);
    zip::put_u16(out, 0);
    zip::put_u16(out, zip::DOS_DATE_1980);
    zip::put_u32(out, m.descriptor ? 0 : crc);
    zip::put_u32(out, m.descriptor ? 0 : static_cast<uint32_t>(data.size()));
    zip::put_u32(out, m.descriptor ? 0 : static_cast<uint32_t>(m.content.size()));
    zip::put_u16(out, static_cast<uint16_t>(m.name.size()));
    zip::put_u16(out, static_cast<uint16_t>(m.local_extra.size()));
    out += m.name;
    out += m.local_extra;
    out += data;
    if (m.descriptor) {
      zip::put_u32(out, DESCRIPTOR_SIGNATURE);
      zip::put_u32(out, crc);
      zip::put_u32(out, static_cast<uint32_t>(data.size()));
      zip::put_u32(out, static_cast<uint32_t>(m.content.size()));
    }

    std::string extra;
    // Only the central entry turns to ZIP64; the local header above keeps its 32-bit sizes. The 24
    // bytes are three 64-bit values, with the uncompressed size first, the reverse of the order in
    // the fixed fields.
    if (zip64) {
      zip::put_u16(extra, zip::ZIP64_EXTRA_ID);
      zip::put_u16(extra, 24);
      zip::put_u64(extra, m.content.size());
      zip::put_u64(extra, data.size());
      zip::put_u64(extra, offset);
    }
    zip.central.push_back(directory.size());
    zip::put_u32(directory, zip::CENTRAL_HEADER_SIGNATURE);
    zip::put_u16(directory, m.made_by);
    zip::put_u16(directory, zip64 ? 45 : 20);
    zip::put_u16(directory, flags);
    zip::put_u16(directory, m.method);
    zip::put_u16(directory, 0);
    zip::put_u16(directory, zip::DOS_DATE_1980);
    zip::put_u32(directory, crc);
    zip::put_u32(directory, zip64 ? zip::SATURATED_32 : static_cast<uint32_t>(data.size()));
    zip::put_u32(directory, zip64 ? zip::SATURATED_32 : static_cast<uint32_t>(m.content.size()));
    zip::put_u16(directory, static_cast<uint16_t>(m.name.size()));
    zip::put_u16(directory, static_cast<uint16_t>(extra.size()));
    zip::put_u16(directory, 0);
    zip::put_u16(directory, 0);
    zip::put_u16(directory, 0);
    zip::put_u32(directory, m.external_attributes);
    zip::put_u32(directory, zip64 ? zip::SATURATED_32 : static_cast<uint32_t>(offset));
    directory += m.name;
    directory += extra;
  }
  zip.directory = zip.bytes.size();
  // Entry offsets were relative to the directory until its start was known. Two stored members
  // with one-letter names and two-byte contents take 33 bytes each, so the directory starts at 66
  // and entries at 0 and 47 become 66 and 113.
  for (size_t& at : zip.central) at += zip.directory;
  zip.bytes += directory;
  std::string& out = zip.bytes;
  if (zip64) {
    zip.zip64_end = out.size();
    zip::put_u32(out, zip::ZIP64_END_SIGNATURE);
    // The size field leaves out the signature and itself, 4 + 8 bytes.
    zip::put_u64(out, zip::ZIP64_END_SIZE - 12);
    zip::put_u16(out, 45);
    zip::put_u16(out, 45);
    zip::put_u32(out, 0);
    zip::put_u32(out, 0);
    zip::put_u64(out, members.size());
    zip::put_u64(out, members.size());
    zip::put_u64(out, directory.size());
    zip::put_u64(out, zip.directory);
    zip.locator = out.size();
    zip::put_u32(out, zip::ZIP64_LOCATOR_SIGNATURE);
    zip::put_u32(out, 0);
    zip::put_u64(out, zip.zip64_end);
    zip::put_u32(out, 1);
  }
  zip.end = out.size();
  zip::put_u32(out, zip::END_SIGNATURE);
  zip::put_u16(out, 0);
  zip::put_u16(out, 0);
  zip::put_u16(out, zip64 ? zip::SATURATED_16 : static_cast<uint16_t>(members.size()));
  zip::put_u16(out, zip64 ? zip::SATURATED_16 : static_cast<uint16_t>(members.size()));
  zip::put_u32(out, zip64 ? zip::SATURATED_32 : static_cast<uint32_t>(directory.size()));
  zip::put_u32(out, zip64 ? zip::SATURATED_32 : static_cast<uint32_t>(zip.directory));
  zip::put_u16(out, static_cast<uint16_t>(comment.size()));
  out += comment;
  return zip;
}

}  // namespace pallion::testbench
