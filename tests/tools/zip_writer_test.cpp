/*
 * Checks the ZIP writer by reading its archives back with the project's own reader, by examining
 * raw bytes, and by handing them to unzip and Python. Most of the checks share one sample archive
 * that mixes stored, deflated, empty and non-ASCII-named members, written plain or with ZIP64
 * forced. Other tests build their own archives to reach limits: 65535 members, offsets past 4 GiB,
 * refused input and a writer that is dropped before it finishes. A writer must have finish()
 * called before its archive is read, because an unfinished one is deleted when the writer goes
 * away.
 */
#include "publish/zip_writer.hpp"
#include "support/test_files.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>

#include "publish/publish_error.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_format.hpp"
#include "support/zip_reader.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

// ASSERT_TRUE returns from this helper alone, so a failed write marks the test as failed but the
// caller still continues.
void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Builds compressible text of exactly `size` bytes: whole rows are added until there is enough,
// then the last one is cut. Row numbers start again after 1012, so longer texts repeat themselves.
std::string text_of_size(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text += "row " + std::to_string(i % 1013) + " of the table\n";
  text.resize(size);
  return text;
}

// The fixed seed makes each call with the same size return the same bytes, which lets a test
// compare a member with a fresh noise(5000) instead of keeping the original.
std::string noise(size_t size) {
  std::mt19937 generator(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(generator());
  return out;
}

// Collects a member's bytes as they lie in the archive, still compressed, from the pieces the
// reader hands over.
std::string raw_data(ZipReader& reader, const ZipEntry& entry) {
  std::string raw;
  reader.read_raw(entry, [&](std::string_view p) { raw += p; });
  return raw;
}

const std::string BIG_TEXT = text_of_size(700000);  // more than two read pieces

// Writes a small archive of every kind of member into folder/name.
fs::path write_sample(const fs::path& folder, const std::string& name, ZipWriterOptions options,
                      ZipTimestamp time = {}) {
  // The source is named after the archive, so several samples can be written into one folder.
  fs::path source = folder / (name + ".source");
  write_bytes(source, BIG_TEXT);
  fs::path out = folder / name;
  ZipWriter writer(out, options);
  // Tests rely on this order: readme.txt is read as entry 0 and the non-ASCII name as entry 4.
  writer.add_bytes("readme.txt", "read me\n", {.method = ZipMethod::stored, .time = time});
  writer.add_file("data/big.txt", source, {.method = ZipMethod::deflated, .time = time});
  writer.add_bytes("data/noise.bin", noise(5000), {.method = ZipMethod::smaller, .time = time});
  writer.add_bytes("data/text.txt", text_of_size(5000),
                   {.method = ZipMethod::smaller, .time = time, .unix_mode = 0755});
  writer.add_bytes("Ol\xc3\xa1 mundo.txt", "", {.time = time});  // "Olá mundo.txt"
  // The six bytes of this comment end the file, so the ZIP64 test counts them when it locates the
  // end record.
  writer.finish("sample");
  return out;
}

TEST(ZipWriter, ReadsBack_WithTheProjectReader) {
  TempFolder temp;
  fs::path out = write_sample(temp.path(), "a.zip", {});
  ZipReader reader(out);
  ASSERT_EQ(reader.entries().size(), 5u);
  EXPECT_EQ(reader.comment(), "sample");
  EXPECT_EQ(reader.read_all(reader.at("readme.txt")), "read me\n");
  EXPECT_EQ(reader.read_all(reader.at("data/big.txt")), BIG_TEXT);
  EXPECT_EQ(reader.read_all(reader.at("data/noise.bin")), noise(5000));
  EXPECT_EQ(reader.read_all(reader.at("data/text.txt")), text_of_size(5000));
  EXPECT_EQ(reader.at("readme.txt").method, zip::METHOD_STORED);
  EXPECT_EQ(reader.at("data/big.txt").method, zip::METHOD_DEFLATED);
  // "smaller" keeps noise stored and deflates text.
  EXPECT_EQ(reader.at("data/noise.bin").method, zip::METHOD_STORED);
  EXPECT_EQ(reader.at("data/text.txt").method, zip::METHOD_DEFLATED);
  // The member written with mode 0755 keeps it, while readme.txt, written without one, gets 0644;
  // both are marked as regular files.
  EXPECT_EQ(reader.at("data/text.txt").unix_mode(), zip::UNIX_REGULAR_FILE | 0755);
  EXPECT_EQ(reader.at("readme.txt").unix_mode(), zip::UNIX_REGULAR_FILE | 0644);
  const ZipEntry& hello = reader.entries()[4];
  EXPECT_EQ(hello.name, "Ol\xc3\xa1 mundo.txt");
  EXPECT_TRUE(hello.has_utf8_name());
  // The UTF-8 flag is set only where the name needs it, so a plain ASCII name goes without.
  EXPECT_FALSE(reader.at("readme.txt").has_utf8_name());
  EXPECT_EQ(reader.read_all(hello), "");
}

TEST(ZipWriter, ReportsWhereEachMemberLies_AsTheReaderFindsIt) {
  TempFolder temp;
  fs::path out = temp.path() / "a.zip";
  std::vector<ZipWrittenMember> written;
  {
    ZipWriter writer(out);
    writer.add_bytes("one", "first", {.method = ZipMethod::stored});
    writer.add_bytes("two", text_of_size(3000));
    writer.finish();
    // Taken after finish() and kept outside the block, since the writer itself ends here.
    written = writer.members();
  }
  ZipReader reader(out);
  ASSERT_EQ(written.size(), 2u);
  for (size_t i = 0; i < written.size(); ++i) {
    const ZipEntry& entry = reader.entries()[i];
    EXPECT_EQ(written[i].name, entry.name);
    EXPECT_EQ(written[i].method, entry.method);
    EXPECT_EQ(written[i].crc32, entry.crc32);
    EXPECT_EQ(written[i].compressed_size, entry.compressed_size);
    EXPECT_EQ(written[i].uncompressed_size, entry.uncompressed_size);
    EXPECT_EQ(written[i].local_header_offset, entry.local_header_offset);
    // The data begins after the local header and its name, so this offset differs from
    // local_header_offset: for "one" it is 30 + 3 = 33.
    EXPECT_EQ(written[i].data_offset, reader.data_range(entry).offset);
  }
  // Members follow each other without gaps and the directory follows them.
  EXPECT_EQ(written[0].local_header_offset, 0u);
  // With "first" stored as 5 bytes from offset 33, the second local header has to start at 38.
  EXPECT_EQ(written[1].local_header_offset, written[0].data_offset + written[0].compressed_size);
  EXPECT_EQ(reader.central_directory_offset(), written[1].data_offset + written[1].compressed_size);
}

TEST(ZipWriter, DeflatesBitForBit_AsTheLauncherRecompresses) {
  TempFolder temp;
  fs::path out = write_sample(temp.path(), "a.zip", {});
  ZipReader reader(out);
  // Equal content after inflating would not be enough here, as two deflate streams can differ and
  // still hold the same text. big.txt covers add_file and text.txt covers add_bytes, so both
  // routes must give the same stream as the reference.
  EXPECT_EQ(raw_data(reader, reader.at("data/big.txt")), testbench::raw_deflate_bytes(BIG_TEXT));
  EXPECT_EQ(raw_data(reader, reader.at("data/text.txt")),
            testbench::raw_deflate_bytes(text_of_size(5000)));
}

TEST(ZipWriter, PutsSizesInLocalHeaders_WithoutDataDescriptors) {
  TempFolder temp;
  fs::path out = write_sample(temp.path(), "a.zip", {});
  ZipReader reader(out);
  for (const ZipEntry& entry : reader.entries()) {
    SCOPED_TRACE(entry.name);
    ZipLocalHeader header = reader.local_header(entry);
    // A data descriptor would put the CRC and sizes after the data, leaving the local header
    // without them. The comparisons below need the two headers to agree field by field.
    EXPECT_FALSE(entry.has_data_descriptor());
    EXPECT_EQ(header.flags, entry.flags);
    EXPECT_EQ(header.method, entry.method);
    EXPECT_EQ(header.crc32, entry.crc32);
    EXPECT_EQ(header.compressed_size, entry.compressed_size);
    EXPECT_EQ(header.uncompressed_size, entry.uncompressed_size);
    EXPECT_EQ(header.name_bytes, entry.name_bytes);
    EXPECT_TRUE(header.extra.empty());
  }
}

TEST(ZipWriter, WritesTheSameBytes_ForTheSameInput) {
  TempFolder temp;
  std::string first = testbench::read_file_text(write_sample(temp.path(), "a.zip", {}));
  // The two archives and their source files have different names, so equal bytes also show that
  // neither name leaks into the output.
  std::string second = testbench::read_file_text(write_sample(temp.path(), "b.zip", {}));
  EXPECT_EQ(first, second);
  ZipReader reader(temp.path() / "a.zip");
  EXPECT_EQ(reader.entries()[0].dos_date, zip::DOS_DATE_1980);
  EXPECT_EQ(reader.entries()[0].dos_time, zip::DOS_TIME_MIDNIGHT);

  ZipTimestamp time{.year = 2024, .month = 5, .day = 17, .hour = 13, .minute = 45, .second = 31};
  fs::path timed = write_sample(temp.path(), "c.zip", {}, time);
  ZipReader timed_reader(timed);
  for (const ZipEntry& entry : timed_reader.entries()) {
    // DOS dates count years from 1980, so 2024 is stored as 44, above four bits of month and five
    // of day.
    EXPECT_EQ(entry.dos_date, (44 << 9) | (5 << 5) | 17);
    // DOS times hold seconds in steps of two, so 31 is stored as 15 and reads back as 30.
    EXPECT_EQ(entry.dos_time, (13 << 11) | (45 << 5) | 15);
  }
}

TEST(ZipWriter, WritesZip64Records_WhenForced) {
  TempFolder temp;
  fs::path out = write_sample(temp.path(), "a.zip", {.force_zip64 = true});
  std::string bytes = testbench::read_file_text(out);
  ZipReader reader(out);
  ASSERT_EQ(reader.entries().size(), 5u);
  EXPECT_EQ(reader.read_all(reader.at("data/big.txt")), BIG_TEXT);
  ZipLocalHeader header = reader.local_header(reader.at("readme.txt"));
  // The 32-bit size fields are filled with ones to say that the real sizes are in the ZIP64 extra
  // field.
  EXPECT_EQ(header.compressed_size, zip::SATURATED_32);
  // Four bytes of tag and length, then two 8-byte sizes: 4 + 16 = 20.
  EXPECT_EQ(header.extra.size(), 20u);
  EXPECT_EQ(header.version_needed, 45);
  // The classic end record only points on to the ZIP64 records.
  size_t end = bytes.size() - zip::END_SIZE - 6;
  auto at = [&](size_t offset) { return reinterpret_cast<const unsigned char*>(&bytes[offset]); };
  EXPECT_EQ(zip::read_u32(at(end)), zip::END_SIGNATURE);
  // Offset 16 of the end record holds the start of the central directory, here saturated so that a
  // reader follows the locator just before this record.
  EXPECT_EQ(zip::read_u32(at(end + 16)), zip::SATURATED_32);
  EXPECT_EQ(zip::read_u32(at(end - zip::ZIP64_LOCATOR_SIZE)), zip::ZIP64_LOCATOR_SIGNATURE);
  // Everything after the central directory is the ZIP64 end record, its locator, the classic end
  // record and the comment, with no bytes between them.
  EXPECT_EQ(bytes.size() - reader.central_directory_offset() - reader.central_directory_size(),
            zip::ZIP64_END_SIZE + zip::ZIP64_LOCATOR_SIZE + zip::END_SIZE + 6);
}

// 65535 members already need the ZIP64 count: the classic field's 0xFFFF
// would read as "see the ZIP64 record".
TEST(ZipWriter, WritesZip64EndRecord_For65535Members) {
  TempFolder temp;
  fs::path out = temp.path() / "many.zip";
  {
    ZipWriter writer(out);
    // Names run from "0" to "65534", which is why the last entry checked below is "65534". Empty
    // stored members keep the archive small.
    for (int i = 0; i < 65535; ++i)
      writer.add_bytes(std::to_string(i), "", {.method = ZipMethod::stored});
    writer.finish();
  }
  ZipReader reader(out);
  ASSERT_EQ(reader.entries().size(), 65535u);
  EXPECT_EQ(reader.entries().back().name, "65534");
  EXPECT_NE(reader.find("40000"), nullptr);
}

TEST(ZipWriter, RefusesBadNamesAndTimes) {
  TempFolder temp;
  // One writer takes every refused case in turn, so a case that left something behind would show
  // in the final count. The "ok" added first is what makes the later "ok" a duplicate.
  ZipWriter writer(temp.path() / "a.zip");
  writer.add_bytes("ok", "x");
  struct Case {
    std::string name;
    ZipTimestamp time;
  };
  // Each case breaks one rule. The explicit length 8 keeps the NUL inside the string, 70000 bytes
  // exceed the 16-bit name length, and the 7-bit DOS year ends at 1980 + 127 = 2107, so 2108 is
  // the first year too late.
  const std::vector<Case> cases = {
      {"", {}},
      {"folder/", {}},
      {"ok", {}},  // repeated
      {std::string("nul\0name", 8), {}},
      {"bad\xff utf8", {}},
      {std::string(70000, 'n'), {}},
      {"early", {.year = 1979}},
      {"late", {.year = 2108}},
      {"month", {.month = 13}},
      {"hour", {.hour = 24}},
  };
  for (const Case& c : cases)
    EXPECT_THROW(writer.add_bytes(c.name, "x", {.time = c.time}), PublishError) << c.name;
  // A refused member leaves the archive as it was.
  writer.add_bytes("after", "y");
  writer.finish();
  ZipReader reader(temp.path() / "a.zip");
  ASSERT_EQ(reader.entries().size(), 2u);
  EXPECT_EQ(reader.read_all(reader.at("after")), "y");
}

TEST(ZipWriter, DeletesUnfinishedArchive_AndRefusesMissingSource) {
  TempFolder temp;
  fs::path out = temp.path() / "a.zip";
  {
    ZipWriter writer(out);
    writer.add_bytes("ok", "x");
    // The failed add throws but leaves the archive in place; it disappears when the block ends,
    // because finish() was never called.
    EXPECT_THROW(writer.add_file("gone", temp.path() / "missing"), PublishError);
    EXPECT_TRUE(fs::exists(out));
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(temp.path() / "a.zip.member.tmp"));
}

// ---------------------------------------------------------------------------
// Other readers: Info-ZIP's unzip and Python's zipfile must accept the output.

// Tests every member (CRC included) or, with names given, only those, and
// prints each member's name, size and local header offset.
const char* PYTHON_CHECK = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = sys.argv[2:] or z.namelist()
    for name in names:
        z.read(name)
    for info in z.infolist():
        print(info.filename, info.file_size, info.header_offset, info.compress_type, sep='\t')
)";

bool tools_missing() {
  return !program_available("unzip") || !program_available("python3");
}

// Names in `only` limit which members Python reads and checks, but the listing it prints still
// covers them all. The encoding is forced so that the non-ASCII name comes out as UTF-8 whatever
// the locale.
std::string python_listing(const fs::path& archive, std::vector<std::string> only = {}) {
  std::vector<std::string> arguments = {"python3", "-c", PYTHON_CHECK, archive.string()};
  arguments.insert(arguments.end(), only.begin(), only.end());
  ProcessResult result = run_process(arguments, {.environment = {"PYTHONIOENCODING=utf-8"}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result.out;
}

// Must keep the field order, tabs and line ends that PYTHON_CHECK prints, since the two listings
// are compared as whole strings.
std::string expected_listing(const fs::path& archive) {
  ZipReader reader(archive);
  std::string out;
  for (const ZipEntry& e : reader.entries())
    out += e.name + "\t" + std::to_string(e.uncompressed_size) + "\t" +
           std::to_string(e.local_header_offset) + "\t" + std::to_string(e.method) + "\n";
  return out;
}

TEST(ZipWriter, PassesUnzipAndPython_PlainAndZip64) {
  if (tools_missing()) GTEST_SKIP() << "unzip or python3 is not installed";
  TempFolder temp;
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip64" : "plain");
    fs::path out = write_sample(temp.path(), zip64 ? "z.zip" : "p.zip", {.force_zip64 = zip64});
    ProcessResult unzip = run_process({"unzip", "-tq", out.string()});
    EXPECT_EQ(unzip.exit_code, 0) << unzip.out << unzip.err;
    EXPECT_NE(unzip.out.find("No errors detected"), std::string::npos) << unzip.out;
    EXPECT_EQ(python_listing(out), expected_listing(out));
  }
}

// A stored member after a hole of more than 4 GiB puts the next local header
// and the central directory past the reach of 32-bit fields. The hole costs
// no disk space where the file system keeps holes.
TEST(ZipWriter, WritesZip64Offsets_AfterMoreThan4GiB) {
  TempFolder temp;
  // 2^32 + 16 lies just past what a 32-bit field can hold, so whatever follows this member needs a
  // 64-bit offset.
  constexpr uint64_t HOLE = (uint64_t{1} << 32) + 16;
  std::error_code error;
  auto space = fs::space(temp.path(), error);
  // Room for the source and the archive in full, in case holes are not kept.
  if (error || space.available < 2 * HOLE + (uint64_t{1} << 30))
    GTEST_SKIP() << "not enough free space for two 4 GiB files";
  fs::path hole = temp.path() / "hole.bin";
  write_bytes(hole, "");
  fs::resize_file(hole, HOLE, error);
  if (error) GTEST_SKIP() << "the file system refuses a sparse 4 GiB file: " << error.message();

  fs::path out = temp.path() / "big.zip";
  {
    ZipWriter writer(out);
    writer.add_file("hole.bin", hole, {.method = ZipMethod::stored});
    ZipWrittenMember small = writer.add_bytes("small.txt", "after the hole\n");
    EXPECT_GT(small.local_header_offset, zip::SATURATED_32);
    writer.finish();
  }
  ZipReader reader(out);
  ASSERT_EQ(reader.entries().size(), 2u);
  EXPECT_EQ(reader.at("hole.bin").uncompressed_size, HOLE);
  EXPECT_GT(reader.at("small.txt").local_header_offset, zip::SATURATED_32);
  EXPECT_GT(reader.central_directory_offset(), zip::SATURATED_32);
  // Only the small member is read back; reading hole.bin the same way would pull more than 4 GiB
  // into memory.
  EXPECT_EQ(reader.read_all(reader.at("small.txt")), "after the hole\n");

  // A plain return keeps the checks above as a pass, where a skip would report the test as not
  // run.
  if (tools_missing()) return;
  // Naming small.txt spares unzip, and Python below, from reading through the whole hole.
  ProcessResult unzip = run_process({"unzip", "-tq", out.string(), "small.txt"});
  EXPECT_EQ(unzip.exit_code, 0) << unzip.out << unzip.err;
  EXPECT_EQ(python_listing(out, {"small.txt"}), expected_listing(out));
}

}  // namespace
}  // namespace pallion::publish
