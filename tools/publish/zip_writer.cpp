/*
 * Writes a ZIP archive front to back: local headers and data as members are added, then the
 * central directory and end records in finish(). Both public add methods wrap their input as a
 * Content and pass it to add(), which validates, picks the stored or deflated path and records the
 * entry afterwards. position_ is the logical end of the archive and the source of all recorded
 * offsets; it can differ from the stream's own position, which hole_pending_ signals. broken_ is
 * set while a member is partly written and stays set if that fails, blocking further adds and
 * finish().
 */
#include "publish/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "engine/raw_deflater.hpp"
#include "publish/publish_error.hpp"
#include "support/unicode_text.hpp"
#include "support/zip_format.hpp"

namespace pallion::publish {

using namespace zip;

namespace {

// Besides being the read and copy size, this is the unit in which zero runs are detected and the
// threshold at which finish() flushes the directory.
constexpr size_t PIECE = 262144;
constexpr uint16_t VERSION_STORED = 10;
constexpr uint16_t VERSION_DEFLATED = 20;
constexpr uint16_t VERSION_ZIP64 = 45;

// Continues a running CRC, so starting from 0 and feeding pieces in order gives the same value as
// one call over all the data.
uint32_t update_crc(uint32_t crc, std::string_view bytes) {
  return static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()),
                                       static_cast<z_size_t>(bytes.size())));
}

bool is_ascii(std::string_view text) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
  // the cast.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A piece is all zeros when its first byte is and every byte equals the one
// before it; memcmp keeps this fast even in unoptimised builds.
bool all_zero(std::string_view bytes) {
  // The empty test guards both bytes[0] and size() - 1, which would wrap. A single zero byte
  // compares zero bytes and counts as all zero.
  return !bytes.empty() && bytes[0] == 0 &&
         std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0;
}

// Packs the date as 7 bits of year since 1980, 4 of month and 5 of day, and the time as 5 bits of
// hour, 6 of minute and 5 of half-seconds. For 2024-03-15 13:45:31 the date is 22528 + 96 + 15 =
// 22639 and the time 26624 + 1440 + 15 = 28079, which reads back as 13:45:30. The day is checked
// against 31 whatever the month.
void dos_time(const ZipTimestamp& t, uint16_t& time, uint16_t& date) {
  bool valid = t.year >= 1980 && t.year <= 2107 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
               t.day <= 31 && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
               t.second >= 0 && t.second <= 59;
  if (!valid) throw PublishError("a ZIP time must lie between 1980 and 2107");
  date = static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  time = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& path, ZipWriterOptions options)
    : path_(path), options_(options) {
  scratch_path_ = path_;
  // Appends to the file name without a separator, so "a.zip" gets "a.zip.member.tmp" in the same
  // folder.
  scratch_path_ += ".member.tmp";
  out_.open(path_, std::ios::binary | std::ios::trunc);
  if (!out_) throw PublishError("cannot write " + path_.string());
  scratch_.open(scratch_path_, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  if (!scratch_) {
    // The destructor does not run when a constructor throws, so the output just created has to be
    // removed here.
    abandon();
    throw PublishError("cannot write " + scratch_path_.string());
  }
}

ZipWriter::~ZipWriter() {
  if (!finished_) abandon();
}

// Closes before removing, since some platforms refuse to delete an open file. The scratch file
// always goes, the archive only when finished_ is false; removal errors are dropped because this
// also runs from the destructor.
void ZipWriter::abandon() noexcept {
  std::error_code ignored;
  if (out_.is_open()) out_.close();
  if (scratch_.is_open()) scratch_.close();
  std::filesystem::remove(scratch_path_, ignored);
  if (!finished_) std::filesystem::remove(path_, ignored);
}

void ZipWriter::check_name(std::string_view name) const {
  // The name length goes into a 16-bit header field, which sets the 0xFFFF limit.
  if (name.empty() || name.size() > 0xFFFF || name.back() == '/' ||
      name.find('\0') != std::string_view::npos || !valid_utf8(name))
    throw PublishError("cannot name a ZIP member \"" + std::string(name) + "\"");
  if (names_.count(std::string(name)))
    throw PublishError("the ZIP member \"" + std::string(name) + "\" is added twice");
}

ZipWrittenMember ZipWriter::add_bytes(std::string_view name, std::string_view content,
                                      const ZipMemberOptions& options) {
  // Slices the caller's memory without copying; 600000 bytes arrive as pieces of 262144, 262144
  // and 75712. Empty content calls the sink not at all.
  Content pieces{[content](const std::function<void(std::string_view)>& sink) {
                   for (size_t at = 0; at < content.size(); at += PIECE)
                     sink(content.substr(at, PIECE));
                 },
                 content.size(), true};
  return add(name, pieces, options);
}

ZipWrittenMember ZipWriter::add_file(std::string_view name, const std::filesystem::path& source,
                                     const ZipMemberOptions& options) {
  std::error_code error;
  uint64_t size = std::filesystem::file_size(source, error);
  if (error) throw PublishError("cannot read " + source.string() + ": " + error.message());
  // Opens the file anew on each call, so a second pass starts from the beginning again.
  Content pieces{[&source](const std::function<void(std::string_view)>& sink) {
                   std::ifstream in(source, std::ios::binary);
                   if (!in) throw PublishError("cannot read " + source.string());
                   std::string buffer(PIECE, '\0');
                   for (;;) {
                     in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                     size_t got = static_cast<size_t>(in.gcount());
                     if (got) sink(std::string_view(buffer.data(), got));
                     if (in.bad()) throw PublishError("cannot read " + source.string());
                     // A short read means the end of the file. A file that is an exact multiple of
                     // the buffer takes one more read that returns nothing and is not passed on.
                     if (got < buffer.size()) break;
                   }
                 },
                 size};
  return add(name, pieces, options);
}

// Failures before start_member(), such as a refused name or an unreadable source being deflated,
// leave the archive usable, and the name stays free because it is recorded last.
ZipWrittenMember ZipWriter::add(std::string_view name, const Content& content,
                                const ZipMemberOptions& options) {
  if (finished_ || broken_ || !out_.is_open())
    throw PublishError("the ZIP archive is closed or broken by an earlier failure");
  check_name(name);
  Entry entry;
  dos_time(options.time, entry.dos_time, entry.dos_date);
  entry.member.name = std::string(name);
  entry.flags = is_ascii(name) ? 0 : FLAG_UTF8_NAME;
  // The upper 16 bits carry the Unix mode. The mask keeps the caller's bits from altering the file
  // type.
  entry.external_attributes = (UNIX_REGULAR_FILE | (options.unix_mode & 07777)) << 16;
  if (options.method == ZipMethod::stored)
    add_stored(entry, content);
  else
    add_deflated(entry, content, options.method == ZipMethod::smaller);
  // Stream errors are sticky, so this one test covers the member's earlier writes too. Only after
  // it passes is the broken_ mark from start_member() lifted.
  if (!out_) throw PublishError("cannot write " + path_.string());
  broken_ = false;
  names_.insert(entry.member.name);
  entries_.push_back(entry);
  members_.push_back(entry.member);
  return entry.member;
}

// Stored data goes out in one pass: the header is written with the expected
// size and its CRC field is filled in once the data has been read, so a large
// file is read only once.
void ZipWriter::add_stored(Entry& entry, const Content& content) {
  ZipWrittenMember& m = entry.member;
  m.method = METHOD_STORED;
  m.uncompressed_size = m.compressed_size = content.size;
  // Decided before the header is written, because the ZIP64 field changes the header's length and
  // could not be added later.
  entry.zip64_sizes = options_.force_zip64 || content.size >= SATURATED_32;
  if (content.in_memory) {
    // Reading memory twice is cheaper than seeking back in the output.
    content.stream([&](std::string_view piece) { m.crc32 = update_crc(m.crc32, piece); });
    start_member(entry);
    uint64_t size = 0;
    write_stored_data(content, content.size, size);
    return;
  }
  start_member(entry);
  uint64_t size = 0;
  m.crc32 = write_stored_data(content, content.size, size);
  if (size != content.size)
    throw PublishError("\"" + m.name + "\" changed while it was being archived");
  // The CRC follows the 4-byte signature and five 2-byte fields, hence offset 14. The seek leaves
  // position_ alone, as patching does not move the archive's end.
  std::string crc;
  put_u32(crc, m.crc32);
  out_.seekp(static_cast<std::streamoff>(m.local_header_offset + 14));
  out_.write(crc.data(), static_cast<std::streamsize>(crc.size()));
  hole_pending_ = true;  // the next write seeks back to the end
}

// Deflated data is compressed into the scratch file first, because the local
// header must carry its size. With `smaller`, content that does not shrink is
// read a second time and stored, and must not have changed in between.
void ZipWriter::add_deflated(Entry& entry, const Content& content, bool smaller) {
  ZipWrittenMember& m = entry.member;
  // Clears any error left by an earlier member. The scratch file is not truncated, so older bytes
  // may remain past the new data; copy_scratch() therefore reads exactly compressed_size bytes.
  scratch_.clear();
  scratch_.seekp(0);
  {
    RawDeflater deflater([&](std::string_view piece) {
      scratch_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      m.compressed_size += piece.size();
    });
    content.stream([&](std::string_view piece) {
      m.crc32 = update_crc(m.crc32, piece);
      m.uncompressed_size += piece.size();
      deflater.feed(piece);
    });
    deflater.finish();
  }
  // Flushing reports failed scratch writes, including those made inside the deflater's callback,
  // before anything of this member reaches the archive.
  if (!scratch_.flush()) throw PublishError("cannot write " + scratch_path_.string());
  // A tie is stored: 100 bytes that deflate to 100 gain nothing. Empty content under `smaller` is
  // stored as well, since no size is below 0.
  bool deflated = !smaller || m.compressed_size < m.uncompressed_size;
  m.method = deflated ? METHOD_DEFLATED : METHOD_STORED;
  if (!deflated) m.compressed_size = m.uncompressed_size;
  entry.zip64_sizes = options_.force_zip64 || m.uncompressed_size >= SATURATED_32 ||
                      m.compressed_size >= SATURATED_32;
  start_member(entry);
  if (deflated) {
    copy_scratch(m.compressed_size);
    return;
  }
  uint64_t size = 0;
  uint32_t crc = write_stored_data(content, m.uncompressed_size, size);
  // The header already went out with the first pass's CRC and size, so the second pass has to
  // reproduce both.
  if (crc != m.crc32 || size != m.uncompressed_size)
    throw PublishError("\"" + m.name + "\" changed while it was being archived");
}

void ZipWriter::start_member(Entry& entry) {
  // From here on the archive holds part of this member: a failure leaves it
  // unusable.
  broken_ = true;
  // Both offsets come from position_, before and after the header, so data_offset accounts for the
  // name and any ZIP64 field.
  entry.member.local_header_offset = position_;
  write_local_header(entry);
  entry.member.data_offset = position_;
}

// Returns the CRC of all streamed bytes, zeros included, and adds their count to size, which the
// caller starts at 0. Past limit it stops writing but goes on counting, so the caller sees the
// mismatch.
uint32_t ZipWriter::write_stored_data(const Content& content, uint64_t limit, uint64_t& size) {
  uint32_t crc = 0;
  content.stream([&](std::string_view piece) {
    crc = update_crc(crc, piece);
    size += piece.size();
    if (size > limit) return;  // the caller refuses the member
    if (all_zero(piece))
      skip_zeros(piece.size());
    else
      write_out(piece);
  });
  return crc;
}

void ZipWriter::write_out(std::string_view bytes) {
  // The stream may be behind position_ after skipped zeros, or elsewhere after a CRC patch.
  // Seeking here settles both cases.
  if (hole_pending_) {
    out_.seekp(static_cast<std::streamoff>(position_));
    hole_pending_ = false;
  }
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  position_ += bytes.size();
}

// Zero-filled stretches of stored data are passed over with a seek, so that
// the file system may keep them as holes instead of writing them out. The
// next write lands after them, and every archive ends with its directory.
void ZipWriter::skip_zeros(uint64_t count) {
  // The stream itself is untouched, so consecutive zero pieces merge into a single later seek.
  position_ += count;
  hole_pending_ = true;
}

void ZipWriter::write_local_header(const Entry& entry) {
  const ZipWrittenMember& m = entry.member;
  std::string header;
  put_u32(header, LOCAL_HEADER_SIGNATURE);
  uint16_t version = entry.zip64_sizes             ? VERSION_ZIP64
                     : m.method == METHOD_DEFLATED ? VERSION_DEFLATED
                                                   : VERSION_STORED;
  put_u16(header, version);
  put_u16(header, entry.flags);
  put_u16(header, m.method);
  put_u16(header, entry.dos_time);
  put_u16(header, entry.dos_date);
  put_u32(header, m.crc32);
  // With ZIP64 both 32-bit fields are saturated, even if one size would fit, to match the extra
  // field that carries both. That field takes 20 bytes: 2 for the id, 2 for the length and 16 for
  // the sizes.
  put_u32(header, entry.zip64_sizes ? SATURATED_32 : static_cast<uint32_t>(m.compressed_size));
  put_u32(header, entry.zip64_sizes ? SATURATED_32 : static_cast<uint32_t>(m.uncompressed_size));
  put_u16(header, static_cast<uint16_t>(m.name.size()));
  put_u16(header, entry.zip64_sizes ? 20 : 0);
  header += m.name;
  if (entry.zip64_sizes) {
    // In a local header the field holds both sizes, whichever overflowed.
    put_u16(header, ZIP64_EXTRA_ID);
    put_u16(header, 16);
    put_u64(header, m.uncompressed_size);
    put_u64(header, m.compressed_size);
  }
  write_out(header);
}

void ZipWriter::copy_scratch(uint64_t size) {
  // Switching the stream from writing to reading needs a seek in between. With size 0 the buffer
  // is empty and the loop does not run.
  scratch_.clear();
  scratch_.seekg(0);
  std::string buffer(static_cast<size_t>(std::min<uint64_t>(PIECE, size)), '\0');
  for (uint64_t done = 0; done < size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    scratch_.read(buffer.data(), static_cast<std::streamsize>(n));
    if (static_cast<size_t>(scratch_.gcount()) != n)
      throw PublishError("cannot read " + scratch_path_.string());
    write_out(std::string_view(buffer.data(), n));
    done += n;
  }
}

void ZipWriter::write_central_entry(std::string& out, const Entry& entry) const {
  const ZipWrittenMember& m = entry.member;
  bool force = options_.force_zip64;
  bool big_size = force || m.uncompressed_size >= SATURATED_32;
  bool big_compressed = force || m.compressed_size >= SATURATED_32;
  bool big_offset = force || m.local_header_offset >= SATURATED_32;
  // Only the fields that do not fit go into the ZIP64 field, in this order.
  std::string extra;
  if (big_size) put_u64(extra, m.uncompressed_size);
  if (big_compressed) put_u64(extra, m.compressed_size);
  if (big_offset) put_u64(extra, m.local_header_offset);
  // The length counts the values without the 4-byte id and length prefix. A small member starting
  // beyond the 32-bit limit gets just its offset here: length 8, 12 bytes in total.
  if (!extra.empty()) {
    std::string field;
    put_u16(field, ZIP64_EXTRA_ID);
    put_u16(field, static_cast<uint16_t>(extra.size()));
    extra = field + extra;
  }
  // May differ from the local header: a small member at a far offset needs no ZIP64 locally but
  // does here.
  bool zip64 = entry.zip64_sizes || !extra.empty();
  uint16_t version = zip64                         ? VERSION_ZIP64
                     : m.method == METHOD_DEFLATED ? VERSION_DEFLATED
                                                   : VERSION_STORED;
  put_u32(out, CENTRAL_HEADER_SIGNATURE);
  // The high byte names the host system, which tells readers to take the external attributes as a
  // Unix mode. The low byte is at least 20, even for a stored member that needs only 10.
  put_u16(out, static_cast<uint16_t>((HOST_UNIX << 8) | std::max(version, VERSION_DEFLATED)));
  put_u16(out, version);
  put_u16(out, entry.flags);
  put_u16(out, m.method);
  put_u16(out, entry.dos_time);
  put_u16(out, entry.dos_date);
  put_u32(out, m.crc32);
  put_u32(out, big_compressed ? SATURATED_32 : static_cast<uint32_t>(m.compressed_size));
  put_u32(out, big_size ? SATURATED_32 : static_cast<uint32_t>(m.uncompressed_size));
  put_u16(out, static_cast<uint16_t>(m.name.size()));
  put_u16(out, static_cast<uint16_t>(extra.size()));
  put_u16(out, 0);  // comment
  put_u16(out, 0);  // disk
  put_u16(out, 0);  // internal attributes
  put_u32(out, entry.external_attributes);
  put_u32(out, big_offset ? SATURATED_32 : static_cast<uint32_t>(m.local_header_offset));
  out += m.name;
  out += extra;
}

void ZipWriter::finish(std::string_view comment) {
  if (finished_ || broken_ || !out_.is_open())
    throw PublishError("the ZIP archive is closed or broken by an earlier failure");
  // Checked before anything is written, so after a refused comment finish() can be called again
  // with a shorter one.
  if (comment.size() > MAX_COMMENT_SIZE) throw PublishError("the ZIP comment is too long");
  uint64_t directory_offset = position_;
  std::string directory;
  for (const Entry& entry : entries_) {
    write_central_entry(directory, entry);
    // Flushing in chunks bounds the memory used for archives with many members. The directory size
    // still comes out right because it is taken from position_.
    if (directory.size() >= PIECE) {
      write_out(directory);
      directory.clear();
    }
  }
  write_out(directory);
  write_end(directory_offset, position_ - directory_offset, comment);
  out_.close();
  // Closing flushes the last buffered bytes, so a full disk may show up only now. finished_ is
  // still false then, and the destructor deletes the archive.
  if (!out_) throw PublishError("cannot write " + path_.string());
  finished_ = true;
  abandon();  // only the scratch file goes now
}

void ZipWriter::write_end(uint64_t directory_offset, uint64_t directory_size,
                          std::string_view comment) {
  uint64_t count = entries_.size();
  bool force = options_.force_zip64;
  // A count equal to SATURATED_16 already needs ZIP64, since that value in the short field means
  // "look in the ZIP64 record". The sizes follow the same rule, hence >= throughout.
  bool many = force || count >= SATURATED_16;
  bool big_size = force || directory_size >= SATURATED_32;
  bool big_offset = force || directory_offset >= SATURATED_32;
  std::string end;
  if (many || big_size || big_offset) {
    uint64_t record_offset = position_;
    put_u32(end, ZIP64_END_SIGNATURE);
    // The record's own size field leaves out the 4-byte signature and the 8 bytes of the field
    // itself, together 12.
    put_u64(end, ZIP64_END_SIZE - 12);
    put_u16(end, (HOST_UNIX << 8) | VERSION_ZIP64);
    put_u16(end, VERSION_ZIP64);
    put_u32(end, 0);
    put_u32(end, 0);
    put_u64(end, count);
    put_u64(end, count);
    put_u64(end, directory_size);
    put_u64(end, directory_offset);
    put_u32(end, ZIP64_LOCATOR_SIGNATURE);
    put_u32(end, 0);
    // The locator points back to the ZIP64 record, whose offset was taken before this buffer is
    // written.
    put_u64(end, record_offset);
    put_u32(end, 1);
  }
  put_u32(end, END_SIGNATURE);
  put_u16(end, 0);
  put_u16(end, 0);
  // Each field is saturated on its own: many members with a small directory mark just the counts,
  // while size and offset keep their real values.
  put_u16(end, many ? SATURATED_16 : static_cast<uint16_t>(count));
  put_u16(end, many ? SATURATED_16 : static_cast<uint16_t>(count));
  put_u32(end, big_size ? SATURATED_32 : static_cast<uint32_t>(directory_size));
  put_u32(end, big_offset ? SATURATED_32 : static_cast<uint32_t>(directory_offset));
  put_u16(end, static_cast<uint16_t>(comment.size()));
  end += comment;
  write_out(end);
}

}  // namespace pallion::publish
