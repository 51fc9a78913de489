#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Writes the publisher's ZIP archives (release archives, launcher archives).
// The output is deterministic: the same members with the same options give
// the same bytes, because times are the caller's and deflate runs with the
// one parameter set (level 6, window bits -15, memory level 8, default
// strategy) that the launcher reproduces bit for bit. Every member's sizes
// and CRC-32 stand in its local header (no data descriptors), and ZIP64
// records appear wherever a size, an offset or the count needs them.
namespace pallion::publish {

enum class ZipMethod {
  stored,
  deflated,
  // Deflated when that is strictly shorter than the content, else stored.
  smaller,
};

// A time as the MS-DOS fields hold it: 1980 to 2107, even seconds.
struct ZipTimestamp {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct ZipMemberOptions {
  ZipMethod method = ZipMethod::deflated;
  ZipTimestamp time = {};
  // Unix permission bits, kept in the external attributes of a regular file.
  uint32_t unix_mode = 0644;
};

struct ZipWriterOptions {
  // ZIP64 records for every member and for the end of the archive, even when
  // nothing needs them (for tests of readers on small archives).
  bool force_zip64 = false;
};

// Where a member landed, for manifests that address members by byte range.
struct ZipWrittenMember {
  std::string name;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  uint64_t data_offset = 0;
};

// One archive being written, by one thread. The writer owns the output file
// and a scratch file beside it ("<output>.member.tmp", where a member is
// compressed before its header can be written). An archive that is destroyed
// before finish() is incomplete and is deleted. Failures are PublishError; a
// failure while a member is being written leaves the archive unusable.
class ZipWriter {
 public:
  explicit ZipWriter(const std::filesystem::path& path, ZipWriterOptions options = {});
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Names are UTF-8 with "/" between folders; a name that is not ASCII gets
  // the UTF-8 flag. Empty names, names ending in "/", repeated names and
  // names with a NUL are refused.
  ZipWrittenMember add_bytes(std::string_view name, std::string_view content,
                             const ZipMemberOptions& options = {});
  // The file is read in pieces: once when stored or deflated, twice when
  // `smaller` ends up storing it. A file whose size or content changes while
  // it is archived is refused.
  ZipWrittenMember add_file(std::string_view name, const std::filesystem::path& source,
                            const ZipMemberOptions& options = {});

  // Writes the central directory and the end records and closes the file.
  void finish(std::string_view comment = {});

  const std::vector<ZipWrittenMember>& members() const { return members_; }

 private:
  // A member's content: its size as known beforehand, and a function that
  // hands it to its argument piece by piece (and may be called twice).
  struct Content {
    std::function<void(const std::function<void(std::string_view)>&)> stream;
    uint64_t size = 0;
    bool in_memory = false;
  };
  struct Entry {
    ZipWrittenMember member;
    uint16_t flags = 0;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    uint32_t external_attributes = 0;
    bool zip64_sizes = false;  // the local header carries the ZIP64 field
  };

  ZipWrittenMember add(std::string_view name, const Content& content,
                       const ZipMemberOptions& options);
  void add_stored(Entry& entry, const Content& content);
  void add_deflated(Entry& entry, const Content& content, bool smaller);
  void start_member(Entry& entry);
  uint32_t write_stored_data(const Content& content, uint64_t limit, uint64_t& size);
  void check_name(std::string_view name) const;
  void write_out(std::string_view bytes);
  void skip_zeros(uint64_t count);
  void write_local_header(const Entry& entry);
  void copy_scratch(uint64_t size);
  void write_central_entry(std::string& out, const Entry& entry) const;
  void write_end(uint64_t directory_offset, uint64_t directory_size, std::string_view comment);
  void abandon() noexcept;

  std::filesystem::path path_;
  std::filesystem::path scratch_path_;
  ZipWriterOptions options_;
  std::ofstream out_;
  std::fstream scratch_;
  uint64_t position_ = 0;
  bool hole_pending_ = false;
  bool finished_ = false;
  bool broken_ = false;
  std::vector<Entry> entries_;
  std::vector<ZipWrittenMember> members_;
  std::unordered_set<std::string> names_;
};

}  // namespace pallion::publish
