// The publisher's recipe builder on packs made byte by byte, each with the
// one layout fault a case is about, and on packs from other ZIP writers.
#include "engine/pack_recipe_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/base64.hpp"
#include "support/digest.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_pack.hpp"
#include "support/zip_reader.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::PackLayout;
using testbench::PackMember;

const std::string URL = "https://origin.example/updates/packs/a.dat";
// The digest of zero bytes, which the recipe must give for a member without data.
const std::string EMPTY_SHA = sha256_hex("");

class RecipeBuilder : public ::testing::Test {
 protected:
  // Writes the pack to the temporary folder first, because the builder reads a file. The file
  // stays there, so a test can compare the recipe with the bytes on disk.
  Json build(const std::vector<PackMember>& members, const PackLayout& layout = {}) {
    testbench::write_file_bytes(pack(), testbench::make_pack(members, layout));
    return build_recipe(pack(), URL);
  }
  std::string refusal(const std::vector<PackMember>& members, const PackLayout& layout = {}) {
    testbench::write_file_bytes(pack(), testbench::make_pack(members, layout));
    return refusal_of_file();
  }
  // The builder's refusal of the file at pack().
  std::string refusal_of_file() {
    // Acceptance is returned as text, so a caller looking for a reason fails with a readable
    // message. An exception of an unrelated type is not caught and fails the test itself.
    try {
      build_recipe(pack(), URL);
      return "(accepted)";
    } catch (const PackRequirementError& e) {
      return e.what();
    }
  }
  fs::path pack() const { return dir_.path() / "a.dat"; }
  TempFolder dir_;
};

TEST_F(RecipeBuilder, OneStoredMember_HeaderOffsetAndTailFollowTheLayout) {
  Json recipe = build({{.name = "a", .content = "xyz", .method = 0}});
  const std::string bytes = testbench::read_file_text(pack());
  ASSERT_EQ(recipe["members"].size(), 1u);
  const Json& a = recipe["members"][0];
  EXPECT_EQ(a["name"], "a");
  // The fixed part of a local header is 30 bytes and the name takes one more, so the data fills
  // bytes 31 to 33. The recipe's header is everything before it, and the tail, from byte 34, holds
  // the central directory and the end record.
  EXPECT_EQ(a["offset"], 31);
  EXPECT_EQ(a["compressedSize"], 3);
  EXPECT_EQ(a["size"], 3);
  EXPECT_EQ(a["method"], 0);
  EXPECT_EQ(a["compressedSha256"], sha256_hex("xyz"));
  EXPECT_EQ(base64_decode(a["header"].get<std::string>()), bytes.substr(0, 31));
  EXPECT_EQ(base64_decode(recipe["tail"].get<std::string>()), bytes.substr(34));
  EXPECT_EQ(recipe["protocol"], 1);
  EXPECT_EQ(recipe["sha256"], sha256_hex(bytes));
  EXPECT_EQ(recipe["size"], bytes.size());
  EXPECT_EQ(recipe["url"], URL);
  // The keys are compared in document order, which is not alphabetical, so the JSON type has to
  // keep the order in which the builder inserts them.
  std::vector<std::string> keys, member_keys;
  for (auto& [key, value] : recipe.items()) keys.push_back(key);
  for (auto& [key, value] : a.items()) member_keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"protocol", "sha256", "size", "url", "members", "tail"}));
  EXPECT_EQ(member_keys,
            (std::vector<std::string>{"name", "offset", "compressedSize", "compressedSha256",
                                      "size", "method", "header"}));
}

TEST_F(RecipeBuilder, MembersFollowOneAnother_EmptyMemberAndExtraFieldIncluded) {
  std::vector<PackMember> members = {{.name = "empty", .content = "", .method = 0},
                                     {.name = "deflated", .content = std::string(5000, 'd')},
                                     {.name = "x", .content = "1", .method = 0, .extra = "EXTRA"}};
  Json recipe = build(members);
  const Json& m = recipe["members"];
  EXPECT_EQ(m[0]["compressedSha256"], EMPTY_SHA);
  // The first data would start at 30 + 5 = 35. It is empty, so the next header also starts at 35,
  // and with its eight-letter name the second member's data starts at 73.
  EXPECT_EQ(m[0]["offset"], 30 + 5);
  EXPECT_EQ(m[1]["offset"], 35 + 30 + 8);
  EXPECT_EQ(m[1]["compressedSize"], testbench::stored_data(members[1]).size());
  EXPECT_EQ(m[1]["compressedSha256"], sha256_hex(testbench::stored_data(members[1])));
  EXPECT_EQ(m[1]["size"], 5000);
  // An extra field lies between the name and the data and belongs to the header, so this header is
  // 30 + 1 + 5 = 36 bytes long. Leaving out the extra field would put the offset five bytes too
  // early.
  EXPECT_EQ(m[2]["offset"], m[1]["offset"].get<std::uint64_t>() +
                                m[1]["compressedSize"].get<std::uint64_t>() + 30 + 1 + 5);
}

TEST_F(RecipeBuilder, NamesAreDecodedByTheUtf8Flag) {
  // Flag value 2048 is bit 11, which marks a ZIP name as UTF-8. Without it the name is read as
  // CP437, so two different byte sequences give the same text in the recipe.
  Json recipe = build({{.name = "\xc3\xa9.txt", .content = "a", .method = 0, .flags = 2048},
                       {.name = "\x82.txt", .content = "b", .method = 0}});
  EXPECT_EQ(recipe["members"][0]["name"], "\xc3\xa9.txt");  // é from UTF-8
  EXPECT_EQ(recipe["members"][1]["name"], "\xc3\xa9.txt");  // é from CP437 byte 0x82
}

TEST_F(RecipeBuilder, ArchiveCommentIsPartOfTheTail) {
  // The comment is the last thing in a ZIP file. A tail that stopped at the end record's fixed
  // part would make the rebuilt pack nine bytes short.
  Json recipe = build({{.name = "a", .content = "xyz", .method = 0}}, {.comment = "release 7"});
  const std::string tail = base64_decode(recipe["tail"].get<std::string>());
  EXPECT_TRUE(tail.ends_with("release 7"));
}

TEST_F(RecipeBuilder, RefusesEveryLayoutItCannotDescribe) {
  const PackMember a{.name = "a", .content = "aaaa", .method = 0};
  const PackMember b{.name = "b", .content = std::string(300, 'b')};
  // The reason is a part of the builder's message, not all of it, so the wording around it can
  // change without breaking the case.
  struct Case {
    const char* what;
    std::vector<PackMember> members;
    PackLayout layout;
    const char* reason;
  };
  // The reversed directory gives the same reason as leading junk because members are expected back
  // to back in directory order. With b listed first, its header would have to be at offset 0, but
  // it lies behind a, at 30 + 1 + 4 = 35.
  const std::vector<Case> cases = {
      {"bytes before the first member", {a, b}, {.before_first = "junk"}, "does not begin where"},
      {"data descriptors", {a, b}, {.data_descriptors = true}, "data descriptor"},
      {"encrypted", {{.name = "a", .content = "x", .method = 0, .flags = 1}}, {}, "encrypted"},
      {"method 12", {{.name = "a", .content = "x", .method = 12}}, {}, "method 12"},
      {"folder entry", {{.name = "dir/", .content = "", .method = 0}}, {}, "folder"},
      {"directory out of file order", {a, b}, {.reversed_directory = true}, "does not begin where"},
      {"bytes before the directory", {a, b}, {.before_directory = "gap"}, "central directory"},
      {"no members", {}, {}, "no members"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(refusal(c.members, c.layout).find(c.reason), std::string::npos)
        << c.what << ": " << refusal(c.members, c.layout);
  }
}

TEST_F(RecipeBuilder, RefusesDataRunningPastTheEnd) {
  // A member claiming more data than the file holds: its central directory
  // entry says 4 bytes, but the directory starts right after 2 of them.
  std::string bytes = testbench::make_pack({{.name = "a", .content = "aaaa", .method = 0}});
  // Removes the first two of the four data bytes, which start at 31. The data now ends at 33,
  // where the directory begins, while the entry still claims bytes up to 35.
  bytes.erase(31, 2);
  // Shift the directory offset in the end record back by the 2 bytes.
  const std::size_t end = bytes.size() - 22;
  // The end record is 22 bytes long when there is no comment, and byte 16 is the low byte of the
  // directory offset. That offset goes from 35 to 33, so one byte is enough. Without this the
  // directory would not be found where the record says, and the case would test something else.
  bytes[end + 16] = static_cast<char>(bytes[end + 16] - 2);
  testbench::write_file_bytes(pack(), bytes);
  const std::string why = refusal_of_file();
  EXPECT_NE(why.find("runs into the central directory"), std::string::npos) << why;
}

TEST_F(RecipeBuilder, RefusesAFileThatIsNoZip) {
  testbench::write_file_bytes(pack(), "not a zip at all");
  // A file that cannot be read as a ZIP gives a different exception type from a readable ZIP whose
  // layout a recipe cannot describe.
  EXPECT_THROW(build_recipe(pack(), URL), ZipError);
}

// Packs from the ZIP writers that game tools use. Each is accepted when it
// lays its members out as a recipe needs, and its recipe then describes the
// file exactly: headers, data and tail add up to the whole pack. Writers
// that stream (to a pipe, or libarchive always) put the sizes after the data
// and are refused for it.
struct Writer {
  // This also becomes the test's name suffix, and GoogleTest accepts only unique names of letters,
  // digits and underscores there.
  const char* what;
  std::vector<std::string> command;  // "PACK" stands for the pack's path
  bool to_stdout;                    // the pack is what the command prints
  // False means that the builder must refuse the pack for its data descriptors, not for some other
  // reason.
  bool accepted;
};

// A file can be rewound, so zipfile goes back and fills the sizes into the local header. The
// second member is stored, so the recipe is checked with both methods in one pack.
const char* const PYTHON_TO_FILE =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "    z.write('res/a.txt'); z.write('res/b.bin', compress_type=zipfile.ZIP_STORED)\n";
// Standard output is a pipe here and cannot be rewound, so zipfile writes the sizes after the data
// and sets the data descriptor flag.
const char* const PYTHON_TO_PIPE =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "    z.write('res/a.txt'); z.write('res/b.bin')\n";

class OtherWriters : public RecipeBuilder, public ::testing::WithParamInterface<Writer> {
 protected:
  void SetUp() override {
    // One file compresses very well and the other, being random, hardly at all, which gives the
    // writers two very different kinds of member.
    testbench::write_file_bytes(dir_.path() / "src" / "res" / "a.txt", std::string(20000, 'a'));
    testbench::write_file_bytes(dir_.path() / "src" / "res" / "b.bin",
                                testbench::random_bytes(3000, 5));
  }
  void write_pack(const Writer& writer) {
    std::vector<std::string> command = writer.command;
    // Replaces an argument only when it is exactly PACK. The command runs inside src, so the
    // relative arguments become the member names res/a.txt and res/b.bin.
    std::replace(command.begin(), command.end(), std::string("PACK"), pack().string());
    ProcessResult result = run_process(command, {.working_folder = dir_.path() / "src"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    if (writer.to_stdout) testbench::write_file_bytes(pack(), result.out);
  }
  // Puts the pack together as a rebuild would, taking headers and tail from the recipe and the
  // data from the recorded ranges. Equality with the file shows that no byte is left out or
  // covered twice.
  void expect_recipe_describes_pack() {
    Json recipe = build_recipe(pack(), URL);
    const std::string bytes = testbench::read_file_text(pack());
    std::string rebuilt;
    for (const Json& m : recipe["members"]) {
      rebuilt += base64_decode(m["header"].get<std::string>());
      std::string data =
          bytes.substr(m["offset"].get<std::size_t>(), m["compressedSize"].get<std::size_t>());
      EXPECT_EQ(sha256_hex(data), m["compressedSha256"]);
      rebuilt += data;
    }
    rebuilt += base64_decode(recipe["tail"].get<std::string>());
    EXPECT_EQ(rebuilt, bytes);
    EXPECT_EQ(recipe["members"].size(), 2u);
  }
  void expect_refused_for_data_descriptors() {
    try {
      build_recipe(pack(), URL);
      ADD_FAILURE() << "a streamed pack was accepted";
    } catch (const PackRequirementError& e) {
      EXPECT_NE(std::string(e.what()).find("data descriptor"), std::string::npos) << e.what();
    }
  }
};

TEST_P(OtherWriters, AcceptedWhenTheyLayMembersOutAsARecipeNeeds) {
  const Writer& writer = GetParam();
  // The tools are optional on a test machine. A missing one skips its own case and leaves the
  // others running.
  if (!program_available(writer.command[0])) GTEST_SKIP() << writer.command[0] << " is missing";
  write_pack(writer);
  if (writer.accepted)
    expect_recipe_describes_pack();
  else
    expect_refused_for_data_descriptors();
}

// Bsdtar writes to a real file and is still expected to be refused, so the kind of output alone
// does not decide the result.
INSTANTIATE_TEST_SUITE_P(
    Tools, OtherWriters,
    ::testing::Values(
        Writer{"InfoZipToAFile",
               {"zip", "-q", "-D", "-X", "PACK", "res/a.txt", "res/b.bin"},
               false,
               true},
        Writer{"InfoZipToAPipe", {"zip", "-q", "-", "res/a.txt", "res/b.bin"}, true, false},
        Writer{"PythonToAFile", {"python3", "-c", PYTHON_TO_FILE, "PACK"}, false, true},
        Writer{"PythonToAPipe", {"python3", "-c", PYTHON_TO_PIPE}, true, false},
        Writer{"Bsdtar",
               {"bsdtar", "--format", "zip", "-cf", "PACK", "res/a.txt", "res/b.bin"},
               false,
               false}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace pallion
