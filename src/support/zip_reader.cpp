#include "support/zip_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "support/unicode_text.hpp"
#include "support/zip_format.hpp"

namespace pallion {

using namespace zip;

namespace {

// The field readers take unsigned bytes, so that values from 0x80 up are not sign-extended when
// shifted together. The pointer is good only until s is changed or destroyed.
const unsigned char* bytes_of(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Continues a running CRC-32, which starts at 0. crc32_z takes a size_t length, where plain crc32
// takes the narrower uInt.
uint32_t update_crc(uint32_t crc, const char* data, size_t size) {
  return static_cast<uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

// Fields of a ZIP64 extended-information extra field, present only for the
// entry fields whose 32- or 16-bit values are saturated, in this order.
struct Zip64Needs {
  bool uncompressed = false;
  bool compressed = false;
  bool offset = false;
  bool disk = false;
  // The space the needed values take up: 8 when only the offset is saturated, 28 when all four
  // are. Zero means that the extra field need not be looked for.
  size_t bytes() const {
    return (uncompressed ? 8 : 0) + (compressed ? 8 : 0) + (offset ? 8 : 0) + (disk ? 4 : 0);
  }
};

// The ZIP64 extra field's data, or false when the extra area has none. A
// block that runs past the area ends the walk: other writers' padding and
// damaged foreign fields are no reason to refuse an entry.
bool find_zip64_extra(const std::string& extra, std::string_view& data) {
  size_t pos = 0;
  const unsigned char* p = bytes_of(extra);
  // pos never passes the end of extra, thanks to the size test below, so the subtraction cannot
  // wrap. Four bytes are a block's id and length.
  while (extra.size() - pos >= 4) {
    uint16_t id = read_u16(p + pos);
    uint16_t size = read_u16(p + pos + 2);
    if (size > extra.size() - pos - 4) return false;
    if (id == ZIP64_EXTRA_ID) {
      // The view points into extra and is valid only as long as that string is.
      data = std::string_view(extra).substr(pos + 4, size);
      return true;
    }
    pos += 4 + size;
  }
  return false;
}

// Owns zlib's inflate state and releases it on every way out, including an exception from the
// sink. It cannot be copied, since two owners would end the same state twice.
struct InflateStream {
  z_stream zs{};
  InflateStream() {
    // Negative window bits select raw deflate data: ZIP members carry neither the zlib header nor
    // its checksum.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~InflateStream() { inflateEnd(&zs); }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
};

}  // namespace

std::string decode_zip_name(std::string_view bytes, uint16_t flags) {
  // The name ends at the first NUL. Without one, find returns npos and substr keeps all the bytes.
  bytes = bytes.substr(0, bytes.find('\0'));
  if (!(flags & FLAG_UTF8_NAME)) return cp437_to_utf8(bytes);
  // The flag is only the writer's claim, so the bytes are checked before they are passed on
  // unchanged.
  if (!valid_utf8(bytes)) throw ZipError("ZIP entry name is not valid UTF-8");
  return std::string(bytes);
}

bool ZipEntry::is_encrypted() const {
  return flags & FLAG_ENCRYPTED;
}
bool ZipEntry::has_data_descriptor() const {
  return flags & FLAG_DATA_DESCRIPTOR;
}
bool ZipEntry::has_utf8_name() const {
  return flags & FLAG_UTF8_NAME;
}

// Either sign is enough, and the attribute bit is tested whatever host made the entry.
bool ZipEntry::is_folder() const {
  return (!name.empty() && name.back() == '/') || (external_attributes & DOS_FOLDER_ATTRIBUTE);
}

// Zero when the entry was not made by a Unix host, which also makes is_symlink false. With host 3
// and attributes 0xA1FF0000 the mode is 0120777, a symlink.
uint32_t ZipEntry::unix_mode() const {
  return (version_made_by >> 8) == HOST_UNIX ? external_attributes >> 16 : 0;
}

bool ZipEntry::is_symlink() const {
  return (unix_mode() & UNIX_TYPE_MASK) == UNIX_SYMLINK;
}

// Counts the raw name bytes, since the decoded name can be longer or shorter: a 5-byte name with
// no extra field gives 35.
uint64_t ZipLocalHeader::length() const {
  return LOCAL_HEADER_SIZE + name_bytes.size() + extra.size();
}

// Carries the end record's values from find_end_record to read_central_directory. The fields are
// wide enough for ZIP64, although the classic record fills them from 16 and 32 bits.
struct ZipReader::EndRecord {
  uint64_t position = 0;       // of the classic end record
  uint64_t records_start = 0;  // where the central directory must end
  uint32_t disk = 0;
  uint32_t directory_disk = 0;
  uint64_t entries_on_disk = 0;
  uint64_t entries = 0;
  uint64_t directory_size = 0;
  uint64_t directory_offset = 0;
};

namespace {

// Puts the archive's path in front of the reason. Being noreturn, it can end a function such as
// find_end_record that has no value to give back.
[[noreturn]] void fail(const std::filesystem::path& path, const std::string& why) {
  throw ZipError(path.string() + ": " + why);
}

// Needs the index and the decoded name, so read_entry uses a label of its own until the name is
// known.
std::string entry_label(const ZipEntry& entry) {
  return "entry " + std::to_string(entry.index) + " (\"" + entry.name + "\")";
}

}  // namespace

// Walks the central directory's bytes in order through a window of at most
// 64 KiB beyond the field being read, so that a large directory costs few
// reads and is never held in memory at once, and nothing past its declared
// end is read.
class ZipReader::DirectoryCursor {
 public:
  using ReadAt = std::function<void(uint64_t, void*, size_t)>;

  // Reads nothing yet; the first take fills the window. The caller has already checked that the
  // range lies inside the file.
  DirectoryCursor(ReadAt read_at, uint64_t offset, uint64_t size)
      : read_at_(std::move(read_at)), next_(offset), left_(size) {}

  // What has not been handed out: the bytes still in the file plus those loaded but unused.
  uint64_t left() const { return left_ + (window_.size() - used_); }

  // The next n bytes, or false when fewer than n are left in the directory.
  bool take(size_t n, std::string& out) {
    // A refusal changes neither the cursor nor out. Past this test, a refill is certain to bring
    // the window up to n bytes.
    if (n > left()) return false;
    if (n > window_.size() - used_) refill(n);
    out.assign(window_, used_, n);
    used_ += n;
    return true;
  }

 private:
  void refill(size_t n) {
    // A field can straddle two reads, so the unused bytes move to the front and the new ones
    // follow them. With 100 bytes unused and 10,000 left in the file, the new window holds 10,100.
    std::string rest = window_.substr(used_);
    size_t more = static_cast<size_t>(std::min<uint64_t>(left_, std::max<size_t>(n, 65536)));
    window_.resize(rest.size() + more);
    std::copy(rest.begin(), rest.end(), window_.begin());
    read_at_(next_, window_.data() + rest.size(), more);
    next_ += more;
    left_ -= more;
    used_ = 0;
  }

  ReadAt read_at_;
  // File offset of the first byte not yet in the window.
  uint64_t next_;
  uint64_t left_;  // not yet in the window
  std::string window_;
  // How much of the window has been handed out.
  size_t used_ = 0;
};

ZipReader::ZipReader(const std::filesystem::path& path) : path_(path) {
  // Streams are not bound to set errno, so it is cleared to keep a stale value out of the error;
  // ENOENT stands in when nothing was set.
  errno = 0;
  file_.open(path, std::ios::binary);
  if (!file_.is_open())
    throw std::system_error(errno ? errno : ENOENT, std::generic_category(), path.string());
  file_.seekg(0, std::ios::end);
  std::streamoff size = file_.tellg();
  if (!file_ || size < 0) fail(path_, "cannot tell the file's size");
  // Must be set before the search for the end record, because read_exact tests its ranges against
  // it.
  file_size_ = static_cast<uint64_t>(size);
  EndRecord end = find_end_record();
  read_central_directory(end);
}

// The entry list stays available for lookups, but a later read of the file fails in read_exact. A
// second call does nothing.
void ZipReader::close() {
  if (file_.is_open()) file_.close();
}

void ZipReader::read_exact(uint64_t offset, void* buffer, size_t size) {
  if (!file_.is_open()) fail(path_, "the archive is closed");
  // Compares by subtraction because offset + size could wrap around; the first test keeps the
  // subtraction itself from doing so.
  if (offset > file_size_ || size > file_size_ - offset)
    fail(path_, "read past the end of the file at offset " + std::to_string(offset));
  // An earlier short read leaves the stream's error bits set, and the seek and read would then
  // fail as well.
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(offset));
  file_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
  // The range fitted the size measured at opening, so a short count points to a file that has
  // since shrunk or cannot be read.
  if (static_cast<size_t>(file_.gcount()) != size)
    fail(path_, "could not read " + std::to_string(size) + " bytes at offset " +
                    std::to_string(offset) + " (was the file changed?)");
}

ZipReader::EndRecord ZipReader::find_end_record() {
  if (file_size_ < END_SIZE) fail(path_, "too short to be a ZIP archive");
  // The end record is followed only by its comment, so search backwards over
  // at most the longest comment, and accept a signature only when its comment
  // length reaches exactly to the end of the file: a comment may itself hold
  // the signature's bytes.
  uint64_t tail_size = std::min<uint64_t>(file_size_, END_SIZE + MAX_COMMENT_SIZE);
  std::string tail(tail_size, '\0');
  read_exact(file_size_ - tail_size, tail.data(), tail.size());
  const unsigned char* p = bytes_of(tail);
  // Runs from the last position where a whole record fits down to 0, so the match nearest the end
  // wins. Decrementing inside the test lets the unsigned pos stop after 0; a 22-byte file tries
  // position 0 alone.
  for (size_t pos = tail.size() - END_SIZE + 1; pos-- > 0;) {
    if (read_u32(p + pos) != END_SIGNATURE) continue;
    uint16_t comment_size = read_u16(p + pos + 20);
    // In a 122-byte tail, a record at 90 with a comment length of 10 is accepted, as 90 + 22 + 10
    // = 122.
    if (pos + END_SIZE + comment_size != tail.size()) continue;
    EndRecord end;
    end.position = file_size_ - tail_size + pos;
    // Holds for a classic archive; read_zip64_end moves it back when ZIP64 records stand in
    // between.
    end.records_start = end.position;
    end.disk = read_u16(p + pos + 4);
    end.directory_disk = read_u16(p + pos + 6);
    end.entries_on_disk = read_u16(p + pos + 8);
    end.entries = read_u16(p + pos + 10);
    end.directory_size = read_u32(p + pos + 12);
    end.directory_offset = read_u32(p + pos + 16);
    comment_ = tail.substr(pos + END_SIZE, comment_size);
    read_zip64_end(end);
    return end;
  }
  fail(path_, "no end of central directory record (not a ZIP archive, or truncated)");
}

void ZipReader::read_zip64_end(EndRecord& end) {
  // A ZIP64 archive puts a locator right before the classic end record; its
  // records then replace the classic fields, which hold saturated values.
  if (end.position < ZIP64_LOCATOR_SIZE) return;
  uint64_t locator_at = end.position - ZIP64_LOCATOR_SIZE;
  std::string locator(ZIP64_LOCATOR_SIZE, '\0');
  read_exact(locator_at, locator.data(), locator.size());
  const unsigned char* l = bytes_of(locator);
  // Without a locator this is a classic archive, and the values already in end stand.
  if (read_u32(l) != ZIP64_LOCATOR_SIGNATURE) return;
  uint32_t record_disk = read_u32(l + 4);
  uint64_t record_at = read_u64(l + 8);
  uint32_t disks = read_u32(l + 16);
  if (record_disk != 0 || disks > 1)
    fail(path_, "archives split over several disks are not supported");
  // The whole fixed record has to fit before the locator. The first test keeps the subtraction
  // from wrapping.
  if (record_at > locator_at || locator_at - record_at < ZIP64_END_SIZE)
    fail(path_, "the ZIP64 end record lies outside the file");
  std::string record(ZIP64_END_SIZE, '\0');
  read_exact(record_at, record.data(), record.size());
  const unsigned char* r = bytes_of(record);
  if (read_u32(r) != ZIP64_END_SIGNATURE) fail(path_, "the ZIP64 end record is missing");
  uint64_t record_size = read_u64(r + 4);
  // The stated length leaves out the 12 bytes of the signature and the length field, so a 56-byte
  // record says 44. A longer record is accepted if it ends no later than the locator.
  if (record_size < ZIP64_END_SIZE - 12 || record_size > locator_at - record_at - 12)
    fail(path_, "the ZIP64 end record has a wrong length");
  // The directory is now expected to end at the ZIP64 record. The fields below are replaced
  // whether or not their classic values were saturated.
  end.records_start = record_at;
  end.disk = read_u32(r + 16);
  end.directory_disk = read_u32(r + 20);
  end.entries_on_disk = read_u64(r + 24);
  end.entries = read_u64(r + 32);
  end.directory_size = read_u64(r + 40);
  end.directory_offset = read_u64(r + 48);
}

void ZipReader::read_central_directory(const EndRecord& end) {
  if (end.disk != 0 || end.directory_disk != 0 || end.entries_on_disk != end.entries)
    fail(path_, "archives split over several disks are not supported");
  if (end.directory_offset > end.records_start ||
      end.directory_size > end.records_start - end.directory_offset)
    fail(path_, "the central directory lies outside the file");
  if (end.directory_offset + end.directory_size != end.records_start)
    fail(path_, "the central directory does not end where the end record begins");
  // Every entry takes at least its fixed part, so a count that does not fit
  // is refused before anything is allocated for it.
  if (end.entries > end.directory_size / CENTRAL_HEADER_SIZE)
    fail(path_, "the entry count " + std::to_string(end.entries) +
                    " does not fit in the central directory");
  central_directory_offset_ = end.directory_offset;
  central_directory_size_ = end.directory_size;

  DirectoryCursor cursor([this](uint64_t at, void* out, size_t n) { read_exact(at, out, n); },
                         end.directory_offset, end.directory_size);
  entries_.reserve(static_cast<size_t>(end.entries));
  for (uint64_t i = 0; i < end.entries; ++i) entries_.push_back(read_entry(cursor, i));
  if (cursor.left() != 0)
    fail(path_,
         "the central directory holds more than its " + std::to_string(end.entries) + " entries");
  // The table views the entries' own names; a name's text stays where it
  // is once the list is complete, and a move of the reader keeps it there.
  by_name_.reserve(entries_.size());
  for (const ZipEntry& entry : entries_) by_name_[entry.name] = entry.index;
}

ZipEntry ZipReader::read_entry(DirectoryCursor& cursor, uint64_t index) {
  std::string where = "central directory entry " + std::to_string(index);
  std::string fixed, extra, comment;
  if (!cursor.take(CENTRAL_HEADER_SIZE, fixed))
    fail(path_, where + " runs past the end of the central directory");
  const unsigned char* p = bytes_of(fixed);
  if (read_u32(p) != CENTRAL_HEADER_SIGNATURE) fail(path_, where + " has a bad signature");
  ZipEntry entry;
  entry.index = static_cast<size_t>(index);
  entry.version_made_by = read_u16(p + 4);
  entry.version_needed = read_u16(p + 6);
  entry.flags = read_u16(p + 8);
  entry.method = read_u16(p + 10);
  entry.dos_time = read_u16(p + 12);
  entry.dos_date = read_u16(p + 14);
  entry.crc32 = read_u32(p + 16);
  // The sizes and the offset are provisional until apply_zip64_extra has replaced any saturated
  // ones.
  entry.compressed_size = read_u32(p + 20);
  entry.uncompressed_size = read_u32(p + 24);
  uint16_t disk = read_u16(p + 34);
  entry.external_attributes = read_u32(p + 38);
  entry.local_header_offset = read_u32(p + 42);
  // The three parts follow the fixed header in this order. The comment is not kept, but it has to
  // be taken to bring the cursor to the next entry.
  if (!cursor.take(read_u16(p + 28), entry.name_bytes) || !cursor.take(read_u16(p + 30), extra) ||
      !cursor.take(read_u16(p + 32), comment))
    fail(path_, where + " runs past the end of the central directory");
  // Caught only to add the archive's path and the entry's number to the message.
  try {
    entry.name = decode_zip_name(entry.name_bytes, entry.flags);
  } catch (const ZipError& e) {
    fail(path_, where + ": " + e.what());
  }
  apply_zip64_extra(entry, extra, disk);
  // Comes after the ZIP64 step, since a saturated offset or size says nothing about the real
  // position.
  check_entry_bounds(entry);
  return entry;
}

// The ZIP64 field holds, in this order, only those of the entry's fields
// whose 32-bit (or, for the disk, 16-bit) values are saturated.
void ZipReader::apply_zip64_extra(ZipEntry& entry, const std::string& extra, uint16_t disk) {
  Zip64Needs needs{entry.uncompressed_size == SATURATED_32, entry.compressed_size == SATURATED_32,
                   entry.local_header_offset == SATURATED_32, disk == SATURATED_16};
  if (needs.bytes()) {
    std::string_view data;
    if (!find_zip64_extra(extra, data) || data.size() < needs.bytes())
      fail(path_, entry_label(entry) + ": the ZIP64 extra field is missing or too short");
    auto p = reinterpret_cast<const unsigned char*>(data.data());
    // p moves only past values that are present, so these lines must keep the field's order. With
    // only the offset saturated, it is read from the first eight bytes.
    if (needs.uncompressed) entry.uncompressed_size = read_u64(p), p += 8;
    if (needs.compressed) entry.compressed_size = read_u64(p), p += 8;
    if (needs.offset) entry.local_header_offset = read_u64(p), p += 8;
    // All that matters is whether the disk number is zero, so any other value becomes one that the
    // test below refuses.
    if (needs.disk) disk = read_u32(p) == 0 ? 0 : SATURATED_16;
  }
  if (disk != 0) fail(path_, entry_label(entry) + " lies on another disk");
}

void ZipReader::check_entry_bounds(const ZipEntry& entry) const {
  // With the directory at 1000, the highest offset accepted is 970, which leaves room for the 30
  // fixed bytes. local_header relies on this when it computes its room.
  if (entry.local_header_offset > central_directory_offset_ ||
      central_directory_offset_ - entry.local_header_offset < LOCAL_HEADER_SIZE)
    fail(path_, entry_label(entry) + ": its local header lies outside the archive's data");
  // A coarse limit; local_header makes the exact test once it knows the lengths of the name and
  // extra field.
  if (entry.compressed_size > central_directory_offset_)
    fail(path_, entry_label(entry) + ": its data is larger than the archive");
}

const ZipEntry* ZipReader::find(std::string_view name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : &entries_[it->second];
}

const ZipEntry& ZipReader::at(std::string_view name) const {
  const ZipEntry* entry = find(name);
  if (!entry) fail(path_, "no member named \"" + std::string(name) + "\"");
  return *entry;
}

// Reads from the file on each call. The entry must come from this reader, because its offset was
// checked only against this archive.
ZipLocalHeader ZipReader::local_header(const ZipEntry& entry) {
  std::string fixed(LOCAL_HEADER_SIZE, '\0');
  read_exact(entry.local_header_offset, fixed.data(), fixed.size());
  const unsigned char* p = bytes_of(fixed);
  if (read_u32(p) != LOCAL_HEADER_SIGNATURE)
    fail(path_, entry_label(entry) + ": no local header at offset " +
                    std::to_string(entry.local_header_offset));
  ZipLocalHeader header;
  header.offset = entry.local_header_offset;
  header.version_needed = read_u16(p + 4);
  header.flags = read_u16(p + 6);
  header.method = read_u16(p + 8);
  header.dos_time = read_u16(p + 10);
  header.dos_date = read_u16(p + 12);
  header.crc32 = read_u32(p + 14);
  header.compressed_size = read_u32(p + 18);
  header.uncompressed_size = read_u32(p + 22);
  uint64_t name_size = read_u16(p + 26);
  uint64_t extra_size = read_u16(p + 28);
  // The constructor checked that the 30 fixed bytes lie before the central
  // directory; the rest of the header and the data must too.
  uint64_t room = central_directory_offset_ - entry.local_header_offset - LOCAL_HEADER_SIZE;
  // The entry's compressed size is used, since the local one can be zero when a data descriptor
  // follows. With the directory at 1000 and the header at 900, room is 70; a 10-byte name and no
  // extra field leave 60 for data. The two lengths come from 16-bit fields, so their sum cannot
  // wrap.
  if (name_size + extra_size > room || entry.compressed_size > room - name_size - extra_size)
    fail(path_, entry_label(entry) + ": its data runs into the central directory");
  header.name_bytes.resize(name_size);
  header.extra.resize(extra_size);
  uint64_t at = entry.local_header_offset + LOCAL_HEADER_SIZE;
  read_exact(at, header.name_bytes.data(), header.name_bytes.size());
  read_exact(at + name_size, header.extra.data(), header.extra.size());
  try {
    // Decoded by the local header's own flags, which may differ from the central entry's.
    header.name = decode_zip_name(header.name_bytes, header.flags);
  } catch (const ZipError& e) {
    fail(path_, entry_label(entry) + ": local header: " + e.what());
  }
  return header;
}

// The start depends on the local name and extra field, whose lengths may differ from those in the
// central directory, so the header has to be read first.
ZipDataRange ZipReader::data_range(const ZipEntry& entry) {
  ZipLocalHeader header = local_header(entry);
  return ZipDataRange{header.data_offset(), entry.compressed_size};
}

// Passes the member's bytes on as they lie in the archive, still compressed or encrypted, with no
// CRC check.
void ZipReader::read_raw(const ZipEntry& entry, const ZipSink& sink, size_t piece_size) {
  copy_range(data_range(entry), sink, piece_size);
}

void ZipReader::copy_range(const ZipDataRange& range, const ZipSink& sink, size_t piece_size) {
  // At least one byte, so that a piece size of zero still moves forward, and no more than the
  // range needs. An empty range never calls the sink.
  std::string buffer(std::max<size_t>(1, std::min<uint64_t>(piece_size, range.size)), '\0');
  for (uint64_t done = 0; done < range.size;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), range.size - done));
    read_exact(range.offset + done, buffer.data(), n);
    // The view points into a buffer that the next round overwrites, so the sink must copy what it
    // wants to keep.
    sink(std::string_view(buffer.data(), n));
    done += n;
  }
}

void ZipReader::read(const ZipEntry& entry, const ZipSink& sink, size_t piece_size) {
  if (entry.is_encrypted()) fail(path_, entry_label(entry) + " is encrypted");
  // Zero asks for the default; passed on, it would give the inflater an empty output buffer.
  if (piece_size == 0) piece_size = DEFAULT_PIECE;
  ZipDataRange range = data_range(entry);
  if (entry.method == METHOD_STORED)
    read_stored(entry, range, sink, piece_size);
  else if (entry.method == METHOD_DEFLATED)
    read_deflated(entry, range, sink, piece_size);
  else
    fail(path_, entry_label(entry) + " uses compression method " + std::to_string(entry.method) +
                    ", which is not supported");
}

void ZipReader::read_stored(const ZipEntry& entry, const ZipDataRange& range, const ZipSink& sink,
                            size_t piece_size) {
  if (entry.compressed_size != entry.uncompressed_size)
    fail(path_, entry_label(entry) + " is stored but its two sizes differ");
  uint32_t crc = 0;
  copy_range(
      range,
      [&](std::string_view piece) {
        // The sink gets each piece before the checksum is known, so the caller must treat the
        // output as provisional until read returns. The same goes for deflated members.
        crc = update_crc(crc, piece.data(), piece.size());
        sink(piece);
      },
      piece_size);
  if (crc != entry.crc32) fail(path_, entry_label(entry) + " fails its CRC-32 check");
}

void ZipReader::read_deflated(const ZipEntry& entry, const ZipDataRange& range, const ZipSink& sink,
                              size_t piece_size) {
  InflateStream stream;
  z_stream& zs = stream.zs;
  std::string input(std::max<size_t>(1, std::min<uint64_t>(piece_size, range.size)), '\0');
  // A small member needs no large buffer; one byte more than its size lets
  // the overrun test below see an extra byte.
  std::string output(
      static_cast<size_t>(std::min<uint64_t>(piece_size, entry.uncompressed_size + 1)), '\0');
  uint64_t next_in = range.offset;
  uint64_t in_left = range.size;
  uint64_t produced = 0;
  uint32_t crc = 0;
  for (;;) {
    // Refills only once zlib has used up the previous piece, as its next_in still points into this
    // buffer.
    if (zs.avail_in == 0 && in_left > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(input.size(), in_left));
      read_exact(next_in, input.data(), n);
      next_in += n;
      in_left -= n;
      zs.next_in = reinterpret_cast<Bytef*>(input.data());
      zs.avail_in = static_cast<uInt>(n);
    }
    // Room for one byte more than the declared size is left, so that a
    // member inflating past it is caught after at most one extra byte.
    uint64_t allowed = entry.uncompressed_size - produced;
    // Never zero: after all 10 bytes of a 10-byte member, allowed is 0 and room is 1, so zlib can
    // still go on to report the stream's end. The test on got keeps produced within the declared
    // size, so allowed does not wrap.
    size_t room = static_cast<size_t>(std::min<uint64_t>(output.size(), allowed + 1));
    zs.next_out = reinterpret_cast<Bytef*>(output.data());
    zs.avail_out = static_cast<uInt>(room);
    uInt input_before = zs.avail_in;
    int status = inflate(&zs, Z_NO_FLUSH);
    size_t got = room - zs.avail_out;
    // Tested before the sink is called, so the excess byte is not passed on.
    if (got > allowed) fail(path_, entry_label(entry) + " inflates past its declared size");
    if (got) {
      crc = update_crc(crc, output.data(), got);
      produced += got;
      sink(std::string_view(output.data(), got));
    }
    if (status == Z_STREAM_END) break;
    // zlib wants more input and the member has none left, which gets a clearer message than
    // general damage.
    if (status == Z_BUF_ERROR && zs.avail_in == 0 && in_left == 0)
      fail(path_, entry_label(entry) + ": its deflate data ends before the stream does");
    // With input and output room zlib always moves; a call that moved nothing
    // would repeat forever.
    bool stuck = status == Z_BUF_ERROR && got == 0 && zs.avail_in == input_before;
    // Z_BUF_ERROR alone is not fatal in zlib; the loop may go on after it as long as something
    // moved.
    if ((status != Z_OK && status != Z_BUF_ERROR) || stuck)
      fail(path_, entry_label(entry) + ": its deflate data is damaged (" +
                      (zs.msg ? zs.msg : std::to_string(status)) + ")");
  }
  // An overrun was already refused in the loop, so a difference here can only be a shortfall.
  if (produced != entry.uncompressed_size)
    fail(path_, entry_label(entry) + " is shorter than its declared size");
  if (crc != entry.crc32) fail(path_, entry_label(entry) + " fails its CRC-32 check");
}

std::string ZipReader::read_all(const ZipEntry& entry, uint64_t max_size) {
  // Testing the declared size is enough to bound the memory: a stored member must have equal sizes
  // and a deflated one may not inflate past its own, so content never grows beyond max_size.
  if (entry.uncompressed_size > max_size)
    fail(path_, entry_label(entry) + " is too large to read into memory");
  std::string content;
  read(entry, [&](std::string_view piece) { content.append(piece); });
  return content;
}

}  // namespace pallion
