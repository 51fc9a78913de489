#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Reading ZIP archives (ZIP64 included) as the engine needs them: the central
// directory with every entry's local header offset, the raw stored data of a
// member, and its uncompressed content in pieces with sizes and CRC-32
// checked. Archives come from the network and from the player's disk, so
// every count, size and offset is checked against the file before it is used.
namespace pallion {

// A file that is not a readable ZIP archive, or a member whose content is
// damaged or cannot be read (encrypted, unknown method).
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One central directory entry, with the ZIP64 values already applied.
struct ZipEntry {
  // The name as it lies in the archive.
  std::string name_bytes;
  // The name as text: UTF-8 when flag bit 11 is set, else code page 437,
  // cut at its first NUL character (what a file system would see).
  std::string name;
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  uint32_t external_attributes = 0;
  // Position of this entry in the central directory, from 0.
  size_t index = 0;

  bool is_encrypted() const;
  bool has_data_descriptor() const;
  bool has_utf8_name() const;
  // Named with a final "/" or carrying the MS-DOS folder attribute.
  bool is_folder() const;
  // Made by a Unix host with the symbolic-link file type in its mode.
  bool is_symlink() const;
  // The Unix st_mode from the external attributes, 0 when not made by Unix.
  uint32_t unix_mode() const;
};

// A member's local file header as it lies in the file. Its sizes and CRC are
// the raw 32-bit fields (zero or saturated when the writer used a data
// descriptor or ZIP64); the central directory's values are the ones to trust.
struct ZipLocalHeader {
  uint64_t offset = 0;
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  std::string name_bytes;
  std::string extra;
  // Decoded by the same rule as ZipEntry::name.
  std::string name;

  // 30 fixed bytes plus the name and the extra field.
  uint64_t length() const;
  uint64_t data_offset() const { return offset + length(); }
};

// Where a member's stored (possibly compressed) bytes lie in the file.
struct ZipDataRange {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Decodes a name from a central directory entry or a local header: UTF-8 when
// flag bit 11 is set (invalid UTF-8 is a ZipError), else code page 437, cut at
// the first NUL byte.
std::string decode_zip_name(std::string_view bytes, uint16_t flags);

// Receives pieces of a member; a failure it raises stops the read and passes
// through unchanged (a cancellation, for instance).
using ZipSink = std::function<void(std::string_view piece)>;

// An open archive. The entries are read once, on construction. An instance
// belongs to one thread at a time (reads move its file position); separate
// instances on the same file may be used on separate threads. The reader owns
// its file handle and closes it on destruction or close().
class ZipReader {
 public:
  // Opens and indexes the archive. A file that cannot be opened fails with
  // std::system_error; one that is no well-formed ZIP with ZipError.
  explicit ZipReader(const std::filesystem::path& path);

  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;
  // Entries keep their addresses across a move.
  ZipReader(ZipReader&&) = default;
  ZipReader& operator=(ZipReader&&) = default;

  void close();

  const std::filesystem::path& path() const { return path_; }
  uint64_t file_size() const { return file_size_; }
  const std::vector<ZipEntry>& entries() const { return entries_; }
  uint64_t central_directory_offset() const { return central_directory_offset_; }
  uint64_t central_directory_size() const { return central_directory_size_; }
  const std::string& comment() const { return comment_; }

  // Lookup by decoded name (exact bytes). With repeated names the last entry
  // of the central directory wins, as a later entry of a ZIP replaces an
  // earlier one.
  const ZipEntry* find(std::string_view name) const;
  // As find, but a missing name is a ZipError.
  const ZipEntry& at(std::string_view name) const;

  // Reads and checks the member's local header (signature, and that the
  // header and the member's data lie before the central directory).
  ZipLocalHeader local_header(const ZipEntry& entry);
  ZipDataRange data_range(const ZipEntry& entry);

  // The stored bytes as they lie in the file, in pieces of at most piece_size.
  void read_raw(const ZipEntry& entry, const ZipSink& sink, size_t piece_size = DEFAULT_PIECE);

  // The uncompressed content in pieces of at most piece_size. Never hands the
  // sink more than the declared uncompressed size; length and CRC-32 are
  // checked after the last piece, so a sink must not treat its bytes as good
  // before this returns.
  void read(const ZipEntry& entry, const ZipSink& sink, size_t piece_size = DEFAULT_PIECE);

  // The whole uncompressed content in memory; a member declaring more than
  // max_size bytes is a ZipError rather than a large allocation.
  std::string read_all(const ZipEntry& entry, uint64_t max_size = 64u << 20);

  static constexpr size_t DEFAULT_PIECE = 262144;

 private:
  struct EndRecord;
  class DirectoryCursor;
  EndRecord find_end_record();
  void read_zip64_end(EndRecord& end);
  void read_central_directory(const EndRecord& end);
  ZipEntry read_entry(DirectoryCursor& cursor, uint64_t index);
  void apply_zip64_extra(ZipEntry& entry, const std::string& extra, uint16_t disk);
  void check_entry_bounds(const ZipEntry& entry) const;
  void read_exact(uint64_t offset, void* buffer, size_t size);
  void copy_range(const ZipDataRange& range, const ZipSink& sink, size_t piece_size);
  void read_stored(const ZipEntry& entry, const ZipDataRange& range, const ZipSink& sink,
                   size_t piece_size);
  void read_deflated(const ZipEntry& entry, const ZipDataRange& range, const ZipSink& sink,
                     size_t piece_size);

  std::filesystem::path path_;
  std::ifstream file_;
  uint64_t file_size_ = 0;
  uint64_t central_directory_offset_ = 0;
  uint64_t central_directory_size_ = 0;
  std::string comment_;
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string_view, size_t> by_name_;
};

}  // namespace pallion
