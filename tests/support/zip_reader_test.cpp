/*
 * Checks ZipReader against archives whose bytes are known in advance and against ones packed by
 * zip, Python and bsdtar. In the hand-made part build_zip turns a list of RawMember into a RawZip,
 * which holds the bytes together with the offsets of their records; a test may patch fields at
 * those offsets, writes the bytes into a temporary folder and opens them. The malformed table and
 * the byte sweep take the same path and expect ZipError where the reader refuses. The tool tests
 * share a fixture that lays out input files, runs a packer in their folder and compares what the
 * reader returns with the files on disk.
 */
#include "support/zip_reader.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "support/raw_zip.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_format.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;

// Puts the given bytes on disk as a new file. The stream closes when the function returns, so a
// reader opened afterwards sees the complete content.
void write_bytes(const fs::path& path, std::string_view bytes) {
  // Replacing a file by truncation makes some file systems flush it on close,
  // which slows the sweeps below a hundredfold; a fresh file does not.
  fs::remove(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed assertion leaves this helper but not the calling test, which goes on and meets the
  // missing or partial file itself.
  ASSERT_TRUE(out.good()) << path;
}

uint32_t crc_of(std::string_view data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Overwrites two bytes in little-endian order, as ZIP stores its numbers: 300 (0x012C) becomes
// 0x2C, 0x01. The string keeps its length, so recorded offsets stay right; the caller must make
// sure that at + 1 lies inside it.
void patch16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void patch32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void patch64(std::string& bytes, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads back a field that patch32 can then change relative to its old value, as the rows for a
// wrong CRC and for cut deflate data do. Four bytes must exist from the given offset on.
uint32_t field32(const std::string& bytes, size_t at) {
  return zip::read_u32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

using testbench::build_zip;
using testbench::RawMember;
using testbench::RawZip;

// Builds text that repeats but is not one single run, so deflate has something to do. One round of
// 97 lines takes 10 * 7 + 87 * 8 = 766 bytes, so 3000 bytes hold a little under four rounds. The
// loop may overshoot by part of a line, which resize cuts off; a size of 0 gives an empty string.
std::string text_of_size(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i % 97) + "\n";
  text.resize(size);
  return text;
}

const std::string STORED_CONTENT = "hello";
const std::string DEFLATED_CONTENT = text_of_size(3000);

// The order and the name lengths matter to the tests below: a.txt is entry 0 and stored, b.txt is
// entry 1 and deflated. Both names take five bytes, which is the 5 in sums such as 46 + 5 and the
// reason a local header is 30 + 5 = 35 bytes long.
std::vector<RawMember> two_members() {
  return {{.name = "a.txt", .content = STORED_CONTENT},
          {.name = "b.txt", .content = DEFLATED_CONTENT, .method = zip::METHOD_DEFLATED}};
}

// Looks the member up through at(), so a name that is not in the archive ends in ZipError rather
// than in a null entry.
std::string read_member(ZipReader& reader, const std::string& name) {
  return reader.read_all(reader.at(name));
}

// ---------------------------------------------------------------------------
// Hand-made archives: the format's corners.

TEST(ZipReader, ReadsEntriesAndContent_StoredAndDeflated) {
  TempFolder temp;
  RawZip zip = build_zip(two_members(), false, "a comment");
  write_bytes(temp.path() / "t.zip", zip.bytes);
  ZipReader reader(temp.path() / "t.zip");
  ASSERT_EQ(reader.entries().size(), 2u);
  EXPECT_EQ(reader.central_directory_offset(), zip.directory);
  // Without ZIP64 records the end record follows the directory directly, so the distance between
  // the two offsets is the directory's size.
  EXPECT_EQ(reader.central_directory_size(), zip.end - zip.directory);
  EXPECT_EQ(reader.comment(), "a comment");
  const ZipEntry& b = reader.entries()[1];
  EXPECT_EQ(b.name, "b.txt");
  EXPECT_EQ(b.index, 1u);
  EXPECT_EQ(b.method, zip::METHOD_DEFLATED);
  EXPECT_EQ(b.uncompressed_size, DEFLATED_CONTENT.size());
  // Holds as long as build_zip deflates with the same settings as raw_deflate_bytes; a change to
  // one of them must be made in the other.
  EXPECT_EQ(b.compressed_size, testbench::raw_deflate_bytes(DEFLATED_CONTENT).size());
  EXPECT_EQ(b.local_header_offset, zip.local[1]);
  EXPECT_EQ(b.crc32, crc_of(DEFLATED_CONTENT));
  EXPECT_EQ(b.unix_mode(), zip::UNIX_REGULAR_FILE | 0644);
  EXPECT_FALSE(b.is_folder());
  EXPECT_FALSE(b.is_symlink());
  EXPECT_EQ(read_member(reader, "a.txt"), STORED_CONTENT);
  EXPECT_EQ(read_member(reader, "b.txt"), DEFLATED_CONTENT);
  // The two lookups differ for an unknown name: find() answers with null, at() throws.
  EXPECT_EQ(reader.find("c.txt"), nullptr);
  EXPECT_THROW(reader.at("c.txt"), ZipError);
}

TEST(ZipReader, GivesLocalHeaderAndRawData_OfAMember) {
  TempFolder temp;
  RawZip zip = build_zip(two_members());
  write_bytes(temp.path() / "t.zip", zip.bytes);
  ZipReader reader(temp.path() / "t.zip");
  const ZipEntry& b = reader.at("b.txt");
  ZipLocalHeader header = reader.local_header(b);
  EXPECT_EQ(header.offset, zip.local[1]);
  EXPECT_EQ(header.name, "b.txt");
  // 30 fixed bytes and the five of the name, with no extra field.
  EXPECT_EQ(header.length(), 35u);
  EXPECT_EQ(header.flags, 0);
  EXPECT_EQ(header.method, zip::METHOD_DEFLATED);
  ZipDataRange range = reader.data_range(b);
  EXPECT_EQ(range.offset, zip.local[1] + 35);
  // b.txt is the last member and nothing stands between its data and the directory, so the end of
  // its range must meet the directory's start exactly.
  EXPECT_EQ(range.offset + range.size, zip.directory);
  std::string raw;
  // Raw reading skips inflation: the pieces, here of at most 100 bytes, add up to the deflate
  // stream as it lies in the file.
  reader.read_raw(
      b, [&](std::string_view piece) { raw += piece; }, 100);
  EXPECT_EQ(raw, testbench::raw_deflate_bytes(DEFLATED_CONTENT));
}

TEST(ZipReader, HandsContentInBoundedPieces_WhateverThePieceSize) {
  TempFolder temp;
  write_bytes(temp.path() / "t.zip", build_zip(two_members()).bytes);
  ZipReader reader(temp.path() / "t.zip");
  // The sizes cover a piece of one byte, one that does not divide the content (3000 = 428 * 7 + 4,
  // so the tail is short) and one larger than either member.
  for (size_t piece : {1u, 7u, 4096u}) {
    for (const char* name : {"a.txt", "b.txt"}) {
      std::string content;
      size_t largest = 0;
      reader.read(
          reader.at(name),
          [&](std::string_view p) {
            // Keeps the size of the largest piece, so that one oversized call to the sink is
            // enough to fail the check after the read.
            largest = std::max(largest, p.size());
            content += p;
          },
          piece);
      EXPECT_LE(largest, piece) << name;
      EXPECT_EQ(content, name[0] == 'a' ? STORED_CONTENT : DEFLATED_CONTENT) << name;
    }
  }
}

TEST(ZipReader, DecodesNames_ByTheUtf8Flag) {
  TempFolder temp;
  // The first name has no UTF-8 flag and is read as code page 437, where 0x82 is é and 0xE9 is Θ;
  // the second has the flag and is taken as it stands. The third needs its explicit length of 8,
  // since a plain literal would end at the NUL and the test would lose its point.
  std::vector<RawMember> members = {
      {.name = "\x82t\xe9.txt", .content = "cp437"},
      {.name = "a\xc3\xa7\xc3\xa3o.txt", .content = "utf8", .flags = zip::FLAG_UTF8_NAME},
      {.name = std::string("cut\0tail", 8), .content = "nul"},
  };
  write_bytes(temp.path() / "t.zip", build_zip(members).bytes);
  ZipReader reader(temp.path() / "t.zip");
  EXPECT_EQ(reader.entries()[0].name, "\xc3\xa9t\xce\x98.txt");  // étΘ.txt
  EXPECT_EQ(reader.entries()[0].name_bytes, "\x82t\xe9.txt");
  EXPECT_FALSE(reader.entries()[0].has_utf8_name());
  EXPECT_EQ(reader.entries()[1].name, "a\xc3\xa7\xc3\xa3o.txt");  // ação.txt
  EXPECT_TRUE(reader.entries()[1].has_utf8_name());
  // The decoded name ends at the NUL, while name_bytes keeps the eight bytes of the record.
  EXPECT_EQ(reader.entries()[2].name, "cut");
  EXPECT_EQ(reader.entries()[2].name_bytes.size(), 8u);
  EXPECT_EQ(read_member(reader, "\xc3\xa9t\xce\x98.txt"), "cp437");
  // The local header's name goes through the same decoding as the directory's, so the two can be
  // compared as text.
  EXPECT_EQ(reader.local_header(reader.entries()[0]).name, "\xc3\xa9t\xce\x98.txt");
}

TEST(ZipReader, TellsFoldersAndSymlinks_FromNameAndAttributes) {
  TempFolder temp;
  // Unix mode bits sit in the upper 16 bits of the external attributes, hence the shifts; the DOS
  // folder attribute sits in the low part and is not shifted. A folder is told by its trailing
  // slash or by its attributes, and "dos-dir" has no slash, so that the attribute alone must
  // decide.
  std::vector<RawMember> members = {
      {.name = "dir/", .content = "", .external_attributes = (zip::UNIX_FOLDER | 0755) << 16},
      {.name = "dos-dir",
       .content = "",
       .made_by = 20,
       .external_attributes = zip::DOS_FOLDER_ATTRIBUTE},
      {.name = "link",
       .content = "target",
       .external_attributes = (zip::UNIX_SYMLINK | 0777) << 16},
      // The same mode bits from a non-Unix host mean nothing.
      {.name = "not-link",
       .content = "x",
       .made_by = 20,
       .external_attributes = (zip::UNIX_SYMLINK | 0777) << 16},
  };
  write_bytes(temp.path() / "t.zip", build_zip(members).bytes);
  ZipReader reader(temp.path() / "t.zip");
  const auto& e = reader.entries();
  EXPECT_TRUE(e[0].is_folder());
  EXPECT_TRUE(e[1].is_folder());
  EXPECT_FALSE(e[2].is_folder());
  EXPECT_TRUE(e[2].is_symlink());
  EXPECT_EQ(reader.read_all(e[2]), "target");
  EXPECT_FALSE(e[3].is_symlink());
  // For a host other than Unix the mode reads as 0, although the upper bits are set in this entry.
  EXPECT_EQ(e[3].unix_mode(), 0u);
}

TEST(ZipReader, FindsEndRecord_BehindAComment) {
  TempFolder temp;
  // A comment of the greatest length, holding a fake end record of its own.
  std::string fake;
  // The signature and 18 zero bytes make 22 bytes, the size of a complete end record whose comment
  // length is 0. A search from the end of the file meets this one before the real one and must
  // pass over it, because its empty comment does not reach the end of the file.
  zip::put_u32(fake, zip::END_SIGNATURE);
  fake.append(18, '\0');
  // The filler is shortened by the fake record, so the whole comment has exactly the greatest
  // length and the real end record lies as far from the end of the file as it can.
  std::string comment = fake + std::string(zip::MAX_COMMENT_SIZE - fake.size(), 'c');
  write_bytes(temp.path() / "t.zip", build_zip(two_members(), false, comment).bytes);
  ZipReader reader(temp.path() / "t.zip");
  EXPECT_EQ(reader.comment(), comment);
  EXPECT_EQ(read_member(reader, "b.txt"), DEFLATED_CONTENT);
}

TEST(ZipReader, ReadsZip64Records_WhenEveryFieldIsSaturated) {
  TempFolder temp;
  RawZip zip = build_zip(two_members(), true);
  write_bytes(temp.path() / "t.zip", zip.bytes);
  ZipReader reader(temp.path() / "t.zip");
  ASSERT_EQ(reader.entries().size(), 2u);
  EXPECT_EQ(reader.central_directory_offset(), zip.directory);
  EXPECT_EQ(reader.entries()[1].local_header_offset, zip.local[1]);
  EXPECT_EQ(reader.entries()[1].uncompressed_size, DEFLATED_CONTENT.size());
  EXPECT_EQ(read_member(reader, "a.txt"), STORED_CONTENT);
  EXPECT_EQ(read_member(reader, "b.txt"), DEFLATED_CONTENT);
}

// A release archive may hold tens of gigabytes: members whose local headers
// lie past 4 GiB are found through the ZIP64 fields and read with 64-bit
// seeks. The bytes before them are a hole that the file system keeps sparse.
TEST(ZipReader, ReadsMembers_PastFourGibibytes) {
  TempFolder temp;
  // The braces make the shift 64 bits wide; in a 32-bit int, 9 << 29 would overflow. The uneven
  // addend keeps the offsets away from round values.
  const uint64_t gap = (uint64_t{9} << 29) + 12345;  // 4.5 GiB and some
  RawZip zip = build_zip(two_members(), true);
  for (size_t i = 0; i < zip.central.size(); ++i) {
    // The ZIP64 field: id and length, then uncompressed, compressed, offset.
    size_t offset_field = zip.central[i] + zip::CENTRAL_HEADER_SIZE + 5 + 4 + 16;
    // The field starts 46 + 5 bytes into the entry; skipping 4 bytes of id and length and two
    // 8-byte sizes leads to the offset, 71 bytes from the entry's start. Offsets count from the
    // start of the file, so each grows by the gap.
    patch64(zip.bytes, offset_field, gap + zip.local[i]);
  }
  // The directory's offset in the ZIP64 end record and that record's own offset in the locator
  // must move by the same gap, or the reader would look for them inside the hole.
  patch64(zip.bytes, zip.zip64_end + 48, gap + zip.directory);
  patch64(zip.bytes, zip.locator + 8, gap + zip.zip64_end);
  const fs::path path = temp.path() / "large.zip";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Seeking past the end of the new file and writing there leaves the bytes in between
    // unwritten; they still count in the file size checked below.
    out.seekp(static_cast<std::streamoff>(gap));
    out.write(zip.bytes.data(), static_cast<std::streamsize>(zip.bytes.size()));
    ASSERT_TRUE(out.good());
  }
  ZipReader reader(path);
  EXPECT_EQ(reader.file_size(), gap + zip.bytes.size());
  EXPECT_EQ(reader.central_directory_offset(), gap + zip.directory);
  EXPECT_EQ(reader.at("b.txt").local_header_offset, gap + zip.local[1]);
  EXPECT_EQ(read_member(reader, "a.txt"), STORED_CONTENT);
  EXPECT_EQ(read_member(reader, "b.txt"), DEFLATED_CONTENT);
}

TEST(ZipReader, ReportsEntryProperties_WithoutRefusingTheArchive) {
  TempFolder temp;
  std::vector<RawMember> members = two_members();
  // Sets just the flag: the content stays plain, which is why the raw read at the end of this test
  // can be compared with the original text.
  members[0].flags = zip::FLAG_ENCRYPTED;
  members[1].flags = zip::FLAG_DATA_DESCRIPTOR;
  members.push_back({.name = "c.bz2", .content = "x", .method = 12});
  write_bytes(temp.path() / "t.zip", build_zip(members).bytes);
  ZipReader reader(temp.path() / "t.zip");
  EXPECT_TRUE(reader.entries()[0].is_encrypted());
  EXPECT_TRUE(reader.entries()[1].has_data_descriptor());
  EXPECT_EQ(reader.entries()[2].method, 12);
  // Data descriptors change nothing for a reader that trusts the central
  // directory; encryption and unknown methods are refused at the read.
  EXPECT_EQ(read_member(reader, "b.txt"), DEFLATED_CONTENT);
  EXPECT_THROW(read_member(reader, "a.txt"), ZipError);
  EXPECT_THROW(read_member(reader, "c.bz2"), ZipError);
  std::string raw;
  // Raw reading neither decrypts nor unpacks, so it works for a member whose content read()
  // refuses.
  reader.read_raw(reader.at("a.txt"), [&](std::string_view p) { raw += p; });
  EXPECT_EQ(raw, STORED_CONTENT);
}

TEST(ZipReader, LastEntryWins_ForARepeatedName) {
  TempFolder temp;
  write_bytes(
      temp.path() / "t.zip",
      build_zip({{.name = "x", .content = "first"}, {.name = "x", .content = "second"}}).bytes);
  ZipReader reader(temp.path() / "t.zip");
  // Both entries stay in the list; it is the lookup by name that settles on the later one.
  EXPECT_EQ(reader.entries().size(), 2u);
  EXPECT_EQ(read_member(reader, "x"), "second");
}

TEST(ZipReader, KeepsWorking_AfterAMove) {
  TempFolder temp;
  write_bytes(temp.path() / "t.zip", build_zip(two_members()).bytes);
  ZipReader first(temp.path() / "t.zip");
  // The pointer is taken before the move and used after it. Both checks need the move to hand over
  // the entries' storage; copying the entries would give them new addresses.
  const ZipEntry* b = first.find("b.txt");
  ZipReader moved(std::move(first));
  EXPECT_EQ(moved.find("b.txt"), b);
  EXPECT_EQ(moved.read_all(*b), DEFLATED_CONTENT);
}

TEST(ZipReader, OpensEmptyArchive) {
  TempFolder temp;
  write_bytes(temp.path() / "t.zip", build_zip({}).bytes);
  ZipReader reader(temp.path() / "t.zip");
  EXPECT_TRUE(reader.entries().empty());
  // With no members and an empty directory, the end record is the first thing in the file and the
  // directory's offset is 0.
  EXPECT_EQ(reader.central_directory_offset(), 0u);
}

TEST(ZipReader, FailsWithSystemError_ForAMissingFile) {
  TempFolder temp;
  // A file that cannot be opened is reported as a system error, unlike a file that opens but has
  // bad content, which gives ZipError.
  EXPECT_THROW(ZipReader(temp.path() / "missing.zip"), std::system_error);
}

// ---------------------------------------------------------------------------
// Malformed archives: each row breaks one thing and names the message.

enum class Stage { open, read_a, read_b };

// One row of the table: how to spoil a good archive and where and how the reader must object. The
// zip64 flag comes last with a default, so that rows for plain archives can leave it out.
struct Malformed {
  const char* label;
  // Edits the bytes in place. The offsets in RawZip were recorded for the undamaged archive and
  // are not updated when a row inserts or erases bytes.
  std::function<void(RawZip&)> damage;
  // With open, it is a failure if the constructor returns at all; read_a goes on to read entry 0
  // and read_b entry 1.
  Stage stage;
  // A part of the expected text, not the whole message.
  const char* message;
  bool zip64 = false;
};

const std::vector<Malformed>& malformed_cases() {
  // Each row patches one fact and leaves the rest consistent, so that the intended check is the
  // one that fires. Erasing five bytes, for instance, moves the end record forward while the
  // stated directory offset and size stay, so the directory seems to run into it. A comment length
  // of 5 with no comment behind it leaves no record that ends with the file, hence the same
  // message as for a missing record.
  static const std::vector<Malformed> cases = {
      {"empty file", [](RawZip& z) { z.bytes.clear(); }, Stage::open, "too short"},
      {"cut inside the end record", [](RawZip& z) { z.bytes.resize(z.end + 10); }, Stage::open,
       "no end of central directory record"},
      {"bytes cut out before the central directory",
       [](RawZip& z) { z.bytes.erase(z.bytes.begin() + 20, z.bytes.begin() + 25); }, Stage::open,
       "central directory lies outside the file"},
      {"bytes put in before the end record", [](RawZip& z) { z.bytes.insert(z.end, "12345"); },
       Stage::open, "does not end where the end record begins"},
      {"comment length past the end", [](RawZip& z) { patch16(z.bytes, z.end + 20, 5); },
       Stage::open, "no end of central directory record"},
      {"directory offset past the file",
       [](RawZip& z) { patch32(z.bytes, z.end + 16, 0x7FFFFFFF); }, Stage::open,
       "central directory lies outside the file"},
      {"directory size past the file", [](RawZip& z) { patch32(z.bytes, z.end + 12, 0x10000); },
       Stage::open, "central directory lies outside the file"},
      {"count larger than the directory holds",
       [](RawZip& z) {
         // Both counts, for this disk and in total, must change together; if they differed, the
         // archive would be refused as split over several disks, which a later row tests.
         patch16(z.bytes, z.end + 8, 3);
         patch16(z.bytes, z.end + 10, 3);
       },
       Stage::open, "entry count 3 does not fit"},
      {"count smaller than the directory holds",
       [](RawZip& z) {
         // Again both counts change, so that the reader gets as far as parsing one entry and finds
         // bytes left over in the directory.
         patch16(z.bytes, z.end + 8, 1);
         patch16(z.bytes, z.end + 10, 1);
       },
       Stage::open, "holds more than its 1 entries"},
      {"a second disk", [](RawZip& z) { patch16(z.bytes, z.end + 4, 1); }, Stage::open,
       "split over several disks"},
      {"entries on this disk differ", [](RawZip& z) { patch16(z.bytes, z.end + 8, 1); },
       Stage::open, "split over several disks"},
      {"bad entry signature", [](RawZip& z) { z.bytes[z.central[1]] = 'Q'; }, Stage::open,
       "central directory entry 1 has a bad signature"},
      {"name length past the directory",
       [](RawZip& z) { patch16(z.bytes, z.central[1] + 28, 300); }, Stage::open,
       "central directory entry 1 runs past the end"},
      {"local header offset at the directory",
       [](RawZip& z) { patch32(z.bytes, z.central[1] + 42, static_cast<uint32_t>(z.directory)); },
       Stage::open, "local header lies outside"},
      {"compressed size beyond the file",
       [](RawZip& z) { patch32(z.bytes, z.central[0] + 20, 0x7FFFFFF0); }, Stage::open,
       "data is larger than the archive"},
      {"saturated size without ZIP64 field",
       [](RawZip& z) { patch32(z.bytes, z.central[0] + 24, zip::SATURATED_32); }, Stage::open,
       "ZIP64 extra field is missing"},
      {"UTF-8 flag on a name that is not UTF-8",
       [](RawZip& z) {
         // The flag is what makes the name invalid: 0xFF occurs nowhere in UTF-8, but in code page
         // 437 it is a valid character.
         patch16(z.bytes, z.central[0] + 8, zip::FLAG_UTF8_NAME);
         z.bytes[z.central[0] + 46] = '\xff';
       },
       Stage::open, "not valid UTF-8"},
      {"entry on another disk", [](RawZip& z) { patch16(z.bytes, z.central[0] + 34, 2); },
       Stage::open, "lies on another disk"},
      {"ZIP64 record offset past the locator",
       [](RawZip& z) { patch64(z.bytes, z.locator + 8, z.bytes.size()); }, Stage::open,
       "ZIP64 end record lies outside", true},
      {"ZIP64 record without its signature", [](RawZip& z) { z.bytes[z.zip64_end] = 'Q'; },
       Stage::open, "ZIP64 end record is missing", true},
      {"ZIP64 record with a huge length",
       [](RawZip& z) { patch64(z.bytes, z.zip64_end + 4, ~uint64_t{0}); }, Stage::open,
       "wrong length", true},
      {"ZIP64 directory offset past the file",
       [](RawZip& z) { patch64(z.bytes, z.zip64_end + 48, ~uint64_t{0} - 5); }, Stage::open,
       "central directory lies outside the file", true},
      {"ZIP64 count beyond any file",
       [](RawZip& z) {
         // 2^60 entries of at least 46 bytes each come to more than 64 bits can hold, so this row
         // also covers a fit check whose product would wrap around.
         patch64(z.bytes, z.zip64_end + 24, uint64_t{1} << 60);
         patch64(z.bytes, z.zip64_end + 32, uint64_t{1} << 60);
       },
       Stage::open, "does not fit", true},
      {"ZIP64 field too short", [](RawZip& z) { patch16(z.bytes, z.central[0] + 46 + 5 + 2, 16); },
       Stage::open, "ZIP64 extra field is missing or too short", true},
      {"ZIP64 compressed size beyond the file",
       [](RawZip& z) { patch64(z.bytes, z.central[1] + 46 + 5 + 4 + 8, ~uint64_t{0}); },
       Stage::open, "data is larger than the archive", true},
      {"local header signature broken", [](RawZip& z) { z.bytes[z.local[0]] = 'Q'; }, Stage::read_a,
       "no local header at offset 0"},
      {"local name length runs into the directory",
       [](RawZip& z) { patch16(z.bytes, z.local[1] + 26, 60000); }, Stage::read_b,
       "runs into the central directory"},
      {"stored sizes differ", [](RawZip& z) { patch32(z.bytes, z.central[0] + 20, 4); },
       Stage::read_a, "two sizes differ"},
      {"stored content with a wrong CRC", [](RawZip& z) { patch32(z.bytes, z.central[0] + 16, 1); },
       Stage::read_a, "fails its CRC-32 check"},
      {"deflated content with a wrong CRC",
       [](RawZip& z) {
         // Flipping one bit of the stored value makes it differ from the true CRC whatever the
         // content is.
         patch32(z.bytes, z.central[1] + 16, field32(z.bytes, z.central[1] + 16) ^ 1);
       },
       Stage::read_b, "fails its CRC-32 check"},
      {"inflates past its declared size",
       [](RawZip& z) {
         // Declares 2999 bytes for a stream that yields 3000; the reader must stop with an error
         // instead of handing out the extra byte.
         patch32(z.bytes, z.central[1] + 24, static_cast<uint32_t>(DEFLATED_CONTENT.size() - 1));
       },
       Stage::read_b, "inflates past its declared size"},
      {"declared size larger than the content",
       [](RawZip& z) {
         // Declares 3001 bytes, so the stream ends properly but one byte early.
         patch32(z.bytes, z.central[1] + 24, static_cast<uint32_t>(DEFLATED_CONTENT.size() + 1));
       },
       Stage::read_b, "shorter than its declared size"},
      {"deflate data cut short",
       [](RawZip& z) {
         // Shortens the stated compressed size by ten and leaves the data in the file. The reader
         // goes by the directory's size, so its input runs out before the stream's end marker.
         patch32(z.bytes, z.central[1] + 20, field32(z.bytes, z.central[1] + 20) - 10);
       },
       Stage::read_b, "deflate data ends before the stream does"},
      {"deflate data damaged", [](RawZip& z) { z.bytes[z.local[1] + 35] = '\xff'; }, Stage::read_b,
       "deflate data is damaged"},
      {"encrypted member",
       [](RawZip& z) { patch16(z.bytes, z.central[0] + 8, zip::FLAG_ENCRYPTED); }, Stage::read_a,
       "is encrypted"},
      {"unknown method", [](RawZip& z) { patch16(z.bytes, z.central[0] + 10, 12); }, Stage::read_a,
       "compression method 12"},
  };
  return cases;
}

TEST(ZipReader, FailsWithClearMessage_ForEachMalformedArchive) {
  TempFolder temp;
  for (const Malformed& row : malformed_cases()) {
    SCOPED_TRACE(row.label);
    // Built anew for each row, because the damage is done in place and must not carry over to the
    // next one.
    RawZip zip = build_zip(two_members(), row.zip64);
    row.damage(zip);
    fs::path path = temp.path() / "bad.zip";
    write_bytes(path, zip.bytes);
    // Declared outside the try block so that the bytes handed out before an exception can still be
    // counted after it.
    std::string delivered;
    try {
      ZipReader reader(path);
      // FAIL returns from the test instead of throwing, so the handler below does not see it and
      // the remaining rows are not run.
      if (row.stage == Stage::open) FAIL() << "opened without complaint";
      const ZipEntry& entry = reader.entries().at(row.stage == Stage::read_a ? 0 : 1);
      reader.read(entry, [&](std::string_view p) { delivered += p; });
      FAIL() << "read without complaint";
    } catch (const ZipError& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
      // The message must also name the archive, so that a user can tell which file is bad.
      EXPECT_NE(std::string(e.what()).find("bad.zip"), std::string::npos) << e.what();
    }
    // Whatever went wrong, a sink never gets more than the declared size.
    EXPECT_LE(delivered.size(), DEFLATED_CONTENT.size());
  }
}

// Every cut and every single-byte change of a small archive either opens and
// reads or fails with ZipError: never another failure, and (under the
// sanitizers) never a read outside a buffer.
TEST(ZipReader, FailsOnlyWithZipError_ForEveryCutAndFlippedByte) {
  TempFolder temp;
  for (bool zip64 : {false, true}) {
    std::string good = build_zip(two_members(), zip64, "note").bytes;
    fs::path path = temp.path() / "sweep.zip";
    // Gives one variant to the reader. Handlers are tried in order: ZipError is an accepted
    // refusal and is dropped, while another standard exception is recorded as a failure with the
    // variant's label, and the sweep goes on.
    auto attempt = [&](const std::string& bytes, const std::string& what) {
      write_bytes(path, bytes);
      try {
        ZipReader reader(path);
        for (const ZipEntry& entry : reader.entries()) {
          uint64_t got = 0;
          reader.read(entry, [&](std::string_view p) { got += p.size(); });
          // A read that returns normally must have delivered exactly the size the entry declares,
          // even when the changed byte was in that size.
          EXPECT_EQ(got, entry.uncompressed_size) << what;
        }
      } catch (const ZipError&) {
      } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
      }
    };
    // Runs from the empty file up to one byte short of the whole archive.
    for (size_t size = 0; size < good.size(); ++size)
      attempt(good.substr(0, size), "cut at " + std::to_string(size));
    for (size_t at = 0; at < good.size(); ++at) {
      std::string bad = good;
      // XOR with a value other than zero changes the byte whatever it was; 0x00 becomes 0x5A, for
      // example.
      bad[at] = static_cast<char>(bad[at] ^ 0x5A);
      attempt(bad, "byte " + std::to_string(at) + " changed");
    }
  }
}

// ---------------------------------------------------------------------------
// Archives written by other tools, read as the engine will meet them.

class ZipReaderTools : public ::testing::Test {
 protected:
  // A missing packer skips the test before its body starts. The files give the packers a small
  // text, a larger compressible one in a folder and an empty one two folders down: three files,
  // the count the recursive tests expect.
  void SetUp() override {
    for (const char* tool : {"zip", "python3", "bsdtar"})
      if (!program_available(tool)) GTEST_SKIP() << tool << " is not installed";
    fs::create_directories(input() / "sub" / "deeper");
    write_bytes(input() / "notes.txt", "plain notes\n");
    write_bytes(input() / "sub" / "big.dat", DEFLATED_CONTENT);
    write_bytes(input() / "sub" / "deeper" / "empty.bin", "");
  }

  fs::path input() const { return temp_.path() / "in"; }
  // Lies beside the input folder, not in it, so that packing "." does not pick up the archive
  // being written.
  fs::path archive() const { return temp_.path() / "out.zip"; }

  // Runs a tool in the input folder and expects it to succeed.
  void run(const std::vector<std::string>& arguments, const ProcessOptions& extra = {}) {
    ProcessOptions options = extra;
    // Replaces whatever folder the caller's options name; member names therefore come out relative
    // to the input folder, as expect_members_match_input needs.
    options.working_folder = input();
    ProcessResult result = run_process(arguments, options);
    ASSERT_EQ(result.exit_code, 0) << arguments[0] << ": " << result.err << result.out;
  }

  // Every file member's content equals the file it came from.
  void expect_members_match_input(ZipReader& reader, size_t files) {
    // Counting the files catches members the archive lacks, which comparing the existing entries
    // alone would not show.
    size_t seen = 0;
    for (const ZipEntry& entry : reader.entries()) {
      if (entry.is_folder()) continue;
      ++seen;
      // The entry's name doubles as the path of the source file, so a wrongly decoded name fails
      // here too.
      EXPECT_EQ(reader.read_all(entry), testbench::read_file_text(input() / entry.name))
          << entry.name;
      EXPECT_EQ(reader.local_header(entry).name, entry.name);
    }
    EXPECT_EQ(seen, files);
  }

  TempFolder temp_;
};

TEST_F(ZipReaderTools, ReadsInfoZip_WithFoldersAndBothMethods) {
  // -n stores the ".txt" file and deflates the rest.
  run({"zip", "-q", "-r", "-n", ".txt", archive().string(), "."});
  ZipReader reader(archive());
  expect_members_match_input(reader, 3);
  EXPECT_EQ(reader.at("notes.txt").method, zip::METHOD_STORED);
  EXPECT_EQ(reader.at("sub/big.dat").method, zip::METHOD_DEFLATED);
  ASSERT_NE(reader.find("sub/"), nullptr);
  EXPECT_TRUE(reader.at("sub/").is_folder());
  // The mask drops the permission bits, which depend on the settings of the machine that made the
  // folder.
  EXPECT_EQ(reader.at("sub/").unix_mode() & zip::UNIX_TYPE_MASK, zip::UNIX_FOLDER);
}

TEST_F(ZipReaderTools, ReadsInfoZipSymlink_AsALinkEntry) {
  // The target is relative and -y packs the link itself, so the member's content is the text
  // "notes.txt" and not that file's content.
  fs::create_symlink("notes.txt", input() / "link");
  run({"zip", "-q", "-y", archive().string(), "link", "notes.txt"});
  ZipReader reader(archive());
  EXPECT_TRUE(reader.at("link").is_symlink());
  EXPECT_FALSE(reader.at("notes.txt").is_symlink());
  EXPECT_EQ(read_member(reader, "link"), "notes.txt");
}

TEST_F(ZipReaderTools, RefusesContentOfInfoZipEncryptedMember) {
  run({"zip", "-q", "-P", "secret", archive().string(), "notes.txt"});
  ZipReader reader(archive());
  // Opening and listing still work for an encrypted member; the refusal comes when its content is
  // asked for.
  EXPECT_TRUE(reader.at("notes.txt").is_encrypted());
  EXPECT_THROW(read_member(reader, "notes.txt"), ZipError);
}

TEST_F(ZipReaderTools, ReadsInfoZipStream_WithDataDescriptors) {
  // Written to a pipe, zip cannot seek back and so follows each member's
  // data with a descriptor.
  ProcessOptions options;
  options.working_folder = input();
  // Calls run_process directly because the archive arrives on standard output, which run() does
  // not pass back to its caller.
  ProcessResult result = run_process({"zip", "-q", "-", "notes.txt", "sub/big.dat"}, options);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  write_bytes(archive(), result.out);
  ZipReader reader(archive());
  ASSERT_EQ(reader.entries().size(), 2u);
  EXPECT_TRUE(reader.at("sub/big.dat").has_data_descriptor());
  expect_members_match_input(reader, 2);
}

TEST_F(ZipReaderTools, ReadsInfoZipName_InCodePage437) {
  // A file name that is not UTF-8, archived in the C locale, is stored as its
  // raw bytes without the UTF-8 flag.
  write_bytes(input() / "\x82t\xe9.txt", "cp437");
  ProcessOptions options;
  options.environment = {"LC_ALL=C"};
  run({"zip", "-q", archive().string(), "\x82t\xe9.txt"}, options);
  ZipReader reader(archive());
  ASSERT_EQ(reader.entries().size(), 1u);
  EXPECT_FALSE(reader.entries()[0].has_utf8_name());
  // The flagless bytes 0x82 and 0xE9 are decoded as é and Θ, the same result as for the hand-made
  // archive above.
  EXPECT_EQ(reader.entries()[0].name, "\xc3\xa9t\xce\x98.txt");
  EXPECT_EQ(reader.read_all(reader.entries()[0]), "cp437");
}

// Python's zipfile: ZIP64 forced, UTF-8 names, and a stream it cannot seek
// back in (so every member gets a data descriptor).
const char* PYTHON_WRITER = R"(
import io, sys, zipfile
target, mode = sys.argv[1], sys.argv[2]
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open(target, 'wb') as raw:
    out = Unseekable(raw) if mode == 'stream' else raw
    with zipfile.ZipFile(out, 'w') as z:
        for name, method in [('notes.txt', zipfile.ZIP_STORED),
                             ('sub/big.dat', zipfile.ZIP_DEFLATED),
                             ('\u00e1gua.txt', zipfile.ZIP_DEFLATED)]:
            info = zipfile.ZipInfo(name)
            info.compress_type = method
            with open('notes.txt' if name.endswith('gua.txt') else name, 'rb') as f:
                data = f.read()
            with z.open(info, 'w', force_zip64=(mode == 'zip64')) as m:
                m.write(data)
)";

TEST_F(ZipReaderTools, ReadsPythonZipfile_WithForcedZip64AndDataDescriptors) {
  for (const char* mode : {"zip64", "stream"}) {
    SCOPED_TRACE(mode);
    // The script opens its target for writing from scratch, so the second mode replaces the first
    // one's archive.
    run({"python3", "-c", PYTHON_WRITER, archive().string(), mode});
    ZipReader reader(archive());
    ASSERT_EQ(reader.entries().size(), 3u);
    // The third member in the script's list; its content is copied from notes.txt, so just its
    // name is new.
    const ZipEntry& water = reader.entries()[2];
    EXPECT_EQ(water.name, "\xc3\xa1gua.txt");  // água.txt
    EXPECT_TRUE(water.has_utf8_name());
    EXPECT_EQ(reader.read_all(water), "plain notes\n");
    EXPECT_EQ(read_member(reader, "notes.txt"), "plain notes\n");
    EXPECT_EQ(read_member(reader, "sub/big.dat"), DEFLATED_CONTENT);
    EXPECT_EQ(reader.at("sub/big.dat").has_data_descriptor(), std::string(mode) == "stream");
    if (std::string(mode) == "zip64") {
      // The local header carries the ZIP64 field, so the data starts later.
      ZipLocalHeader header = reader.local_header(reader.at("notes.txt"));
      EXPECT_EQ(header.compressed_size, zip::SATURATED_32);
      // 4 bytes of id and length and two 8-byte sizes.
      EXPECT_EQ(header.extra.size(), 20u);
      // The 30 fixed bytes, the 9 of "notes.txt" and the 20 of the extra field put the data 59
      // bytes after the header. The length must come from the local header, since the directory's
      // extra field may differ from it.
      EXPECT_EQ(reader.data_range(reader.at("notes.txt")).offset, header.offset + 30 + 9 + 20);
    }
  }
}

TEST_F(ZipReaderTools, ReadsBsdtarArchives_StoredAndDeflated) {
  for (const char* compression : {"store", "deflate"}) {
    SCOPED_TRACE(compression);
    // Removes the first round's archive, so that the second cannot pass by reading a leftover.
    fs::remove(archive());
    run({"bsdtar", "--format", "zip", "--options", std::string("zip:compression=") + compression,
         "-cf", archive().string(), "notes.txt", "sub"});
    ZipReader reader(archive());
    expect_members_match_input(reader, 3);
    EXPECT_TRUE(reader.at("sub/").is_folder());
  }
}

}  // namespace
}  // namespace pallion
