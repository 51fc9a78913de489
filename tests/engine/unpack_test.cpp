// Unpacking a received object into its staged file, with real files and
// real zlib streams.
#include "engine/unpack.hpp"

#include <gtest/gtest.h>

#include <zlib.h>
#include "support/test_files.hpp"

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "engine/update_error.hpp"
#include "support/digest.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;

// Compared as whole strings with what the engine throws, so a change to the player's text there,
// even of one accent, has to be made here too.
constexpr const char* WRONG_SIZE = "Tamanho incorreto no arquivo recebido.";
constexpr const char* UNVERIFIED = "O arquivo recebido falhou na verificação. Tente novamente.";
constexpr const char* CORRUPT = "O arquivo recebido está corrompido. Tente novamente.";

// The standard fixes mt19937's sequence, so one seed gives the same bytes on every platform and a
// failure can be repeated. The mask leaves 6 of 8 bits, values 0 to 63, so deflate can save about
// a quarter at most.
std::string noise(std::size_t size, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0x3f);  // compressible a little
  return bytes;
}

// The unnamed stream closes at the end of the statement, so the bytes are on disk before the
// caller goes on. It makes no folders: the parent must already exist.
void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A missing file reads as "", not as an error, so callers compare with content that is not empty
// or check existence apart.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Digest and size describe the unpacked content, not the object's bytes, which for method 8 are a
// deflate stream. The path is the same whatever the content.
ReleaseRow row_for(const std::string& content, int method) {
  ReleaseRow row;
  row.path = "bin/a.dll";
  row.sha256 = sha256_hex(content);
  row.size = content.size();
  row.object = "http://127.0.0.1/updates/objects/a";
  row.method = method;
  return row;
}

// An Updater that opens no connection: unpacking never does.
UpdaterOptions local_options() {
  UpdaterOptions options;
  options.origin = "http://127.0.0.1/updates/";
  return options;
}

class UnpackTest : public ::testing::Test {
 protected:
  // The initializers read folder_ and updater_, so those members must stay declared first. The
  // temporary name comes from the content "a.dll", not from the rows the tests unpack; that works
  // because the path is handed to unpack explicitly.
  UnpackTest()
      : updater_(folder_.path() / "game", local_options()),
        raw_(updater_.work / "raw.part"),
        target_(updater_.work / "stage-1" / "bin" / "a.dll"),
        temporary_(temporary_path(updater_.work / "stage-1", row_for("a.dll", 0))) {}

  // Runs unpack and gives the UpdateError's text, or "" on success.
  std::string unpack_message(const ReleaseRow& row) {
    // Only an UpdateError becomes text; an exception of another type escapes and fails the test.
    try {
      unpack_received(updater_, row, raw_, target_, temporary_);
      return "";
    } catch (const UpdateError& failure) {
      return failure.what();
    }
  }

  TempFolder folder_;
  Updater updater_;
  fs::path raw_, target_, temporary_;
};

TEST_F(UnpackTest, Unpack_StagesVerifiedContent_ForEachMethod) {
  const std::string content = noise(300000);  // several 65536-byte pieces
  struct Case {
    const char* name;
    int method;
    std::string object;
  } cases[] = {
      {"stored", 0, content},
      {"deflated", 8, testbench::raw_deflate_bytes(content)},
      {"deflated with bytes after the stream's end", 8,
       testbench::raw_deflate_bytes(content) + "trailing junk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(raw_, c.object);
    // For the older file below; without the folder, write would fail silently and nothing would be
    // there to replace.
    fs::create_directories(target_.parent_path());
    write(target_, "an older file that is replaced");
    EXPECT_EQ(unpack_message(row_for(content, c.method)), "");
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes.
    EXPECT_TRUE(read(target_) == content);
    EXPECT_FALSE(fs::exists(temporary_));
    EXPECT_TRUE(read(raw_) == c.object) << "the raw object stays for the update run to remove";
  }
}

// Zero bytes are a complete stored file, but a deflate stream needs a final block, so with method
// 8 the same empty object is refused although the size and digest of nothing would match. The
// stage folder is not made here: unpacking has to create it.
TEST_F(UnpackTest, Unpack_EmptyContent_PassesStoredButNotAsAnUnfinishedStream) {
  write(raw_, "");
  EXPECT_EQ(unpack_message(row_for("", 0)), "");
  EXPECT_EQ(fs::file_size(target_), 0u);

  // Otherwise the file from the stored run would still be there for the last check.
  fs::remove(target_);
  write(raw_, "");
  EXPECT_EQ(unpack_message(row_for("", 8)), UNVERIFIED);
  EXPECT_FALSE(fs::exists(target_));
}

// Every failure of the content itself: its message and what stays on disk.
TEST_F(UnpackTest, Unpack_RefusesWrongContent_AndDeletesRawAndTemporaryFile) {
  const std::string content = noise(100000);
  const std::string deflated = testbench::raw_deflate_bytes(content);
  // Right size, wrong digest: only the hash can refuse it.
  ReleaseRow other_digest = row_for(content, 0);
  other_digest.sha256 = sha256_hex("something else");
  // One byte beyond the declared size, 100001 for 100000, is a size failure at once; too few
  // bytes, 99999, only show at the end, as a failed verification. Bytes that are no deflate stream
  // count as corrupt.
  struct Case {
    const char* name;
    ReleaseRow row;
    std::string object;
    const char* message;
  } cases[] = {
      {"stored one byte longer than its size", row_for(content, 0), content + "x", WRONG_SIZE},
      {"stored one byte shorter", row_for(content, 0), content.substr(1), UNVERIFIED},
      {"wrong digest", other_digest, content, UNVERIFIED},
      {"deflate stream cut before its final block", row_for(content, 8),
       deflated.substr(0, deflated.size() / 2), UNVERIFIED},
      {"deflated content one byte longer", row_for(content, 8),
       testbench::raw_deflate_bytes(content + "x"), WRONG_SIZE},
      {"malformed deflate stream", row_for(content, 8), std::string(5000, '\xff'), CORRUPT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, since the failure before deleted it.
    write(raw_, c.object);
    EXPECT_EQ(unpack_message(c.row), c.message);
    EXPECT_FALSE(fs::exists(raw_));
    EXPECT_FALSE(fs::exists(temporary_));
    EXPECT_FALSE(fs::exists(target_));
  }
}

TEST_F(UnpackTest, Unpack_MalformedStream_IsTheDecodersOwnFailureAndDeletesNothing) {
  std::string broken = testbench::raw_deflate_bytes("hello");
  // Deflate reads bits from the lowest: 0xff sets the final-block bit, then gives 11 as the type.
  broken[0] = '\xff';  // block type 3, which does not exist
  write(raw_, broken);
  // Calls unpack itself: the player's message and the deletions seen above belong to
  // unpack_received around it.
  EXPECT_THROW(unpack(updater_, row_for("hello", 8), raw_, target_, temporary_),
               DeflateStreamError);
  EXPECT_TRUE(fs::exists(raw_));
  EXPECT_TRUE(fs::exists(temporary_));
}

// 16 MiB of zeros deflate to about 16 KiB: a row that declares 1000 bytes
// must not inflate the rest.
TEST_F(UnpackTest, Unpack_DeflateBomb_StopsWithTheSizeMessage) {
  const std::string bomb = testbench::raw_deflate_bytes(std::string(16 << 20, '\0'));
  write(raw_, bomb);
  // The digest is that of 1000 zeros, which the bomb's first 1000 bytes match, so the excess
  // itself must cause the refusal.
  ReleaseRow row = row_for(std::string(1000, '\0'), 8);
  EXPECT_EQ(unpack_message(row), WRONG_SIZE);
}

TEST(RawInflater, Inflate_BoundedOutput_StopsOneByteBeyondTheSizeWithInputLeft) {
  const std::string bomb = testbench::raw_deflate_bytes(std::string(1 << 20, 'z'));
  RawInflater inflater;
  std::string out;
  // For a declared size of 1000 the limit is 1001: the one extra byte proves the overrun. True
  // means it stopped at the limit with more to come.
  const bool left = inflater.inflate(
      bomb, 1001, [&out](const char* bytes, std::size_t count) { out.append(bytes, count); });
  EXPECT_TRUE(left);
  EXPECT_EQ(out, std::string(1001, 'z'));
  EXPECT_FALSE(inflater.ended());
}

TEST(RawInflater, Inflate_StreamFedInSmallPieces_EndsAndIgnoresWhatFollows) {
  const std::string content = noise(200000, 3);
  const std::string stream = testbench::raw_deflate_bytes(content) + "after the end";
  RawInflater inflater;
  std::string out;
  auto sink = [&out](const char* bytes, std::size_t count) { out.append(bytes, count); };
  for (std::size_t at = 0; at < stream.size(); at += 1000) {
    const std::string piece = stream.substr(at, 1000);
    // The content is 200000 bytes, so a limit of 200001 is never reached and each call returns
    // false, also for the piece holding the bytes after the end.
    EXPECT_FALSE(inflater.inflate(piece, content.size() + 1, sink));
  }
  EXPECT_TRUE(inflater.ended());
  EXPECT_EQ(out, content);
}

// A stream left half-read, cut or malformed must not leak into the next
// file the same thread decodes.
TEST_F(UnpackTest, Unpack_AfterFailedStreamsOnTheSameThread_DecodesTheNextFileWhole) {
  const std::string content = noise(300000, 11);
  const std::string deflated = testbench::raw_deflate_bytes(content);
  // In turn: input runs out mid-stream, output passes 300000 with input left, and the decoder
  // reports an error.
  const std::string failing[] = {deflated.substr(0, deflated.size() / 2),
                                 testbench::raw_deflate_bytes(std::string(16 << 20, '\0')),
                                 std::string(5000, '\xff')};
  for (const auto& object : failing) {
    write(raw_, object);
    EXPECT_NE(unpack_message(row_for(content, 8)), "");
  }
  write(raw_, deflated);
  EXPECT_EQ(unpack_message(row_for(content, 8)), "");
  EXPECT_TRUE(read(target_) == content);
}

TEST_F(UnpackTest, Unpack_CancelFlagSet_StopsAndKeepsTheRawObject) {
  const std::string content = noise(1000);
  write(raw_, content);
  // Set before the call, so even a 1000-byte object must meet a check of the flag before it is
  // staged.
  updater_.cancel->set();
  EXPECT_THROW(unpack(updater_, row_for(content, 0), raw_, target_, temporary_), Cancelled);
  EXPECT_TRUE(read(raw_) == content);
  EXPECT_FALSE(fs::exists(target_));
}

// In the stage's top level, where only the layout's few named files may
// stand, whatever folder the row's own file lies in; one name for one
// content, so that rows of other content never share it.
TEST(TemporaryPath, LiesInTheStagesTopLevelByContent) {
  // The argument is content, not a name: below, "a.dll" and "a.dat" are two contents of equal
  // length under one path, so only their digests differ.
  ReleaseRow row = row_for("a.dll", 0);
  const fs::path temporary = temporary_path("stage", row);
  EXPECT_EQ(temporary.parent_path(), fs::path("stage"));
  EXPECT_NE(temporary.filename(), fs::path(row.path).filename());
  // Same content under another path must keep the temporary name.
  row.path = "duskwander/other/b.dll";
  EXPECT_EQ(temporary_path("stage", row), temporary);
  EXPECT_NE(temporary_path("stage", row_for("a.dat", 0)), temporary);
}

}  // namespace
}  // namespace pallion
