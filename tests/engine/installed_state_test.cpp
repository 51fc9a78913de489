/*
 * Checks both directions of the installed.json state: text read into an InstalledState, and a
 * release written as compact JSON. The reading tests go through state_of, which puts bytes into
 * the work folder of a short-lived updater and calls read_state, and they flatten the entries with
 * listed so that one comparison covers names, hashes, times and order. The writing tests need a
 * release made from a manifest; files whose times the release does not carry must also exist under
 * the updater's root, since the writer asks the file system for those times.
 */
#include "engine/installed_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/state_text_reader.hpp"
#include "platform/file_times.hpp"
#include "release_fixture.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;

// The state as "path sha256 mtime" lines, "-" for what an entry lacks.
std::vector<std::string> listed(const InstalledState& state) {
  std::vector<std::string> lines;
  for (const StateEntry& entry : state.files) {
    // Entries keep the order of state.files, so a comparison with this list checks order too. An
    // empty hash and an absent time both show as "-": an entry with hash "x" and no time gives "c
    // x -".
    lines.push_back(entry.path + " " + (entry.sha256.empty() ? "-" : entry.sha256) + " " +
                    (entry.mtime ? std::to_string(*entry.mtime) : "-"));
  }
  return lines;
}

// Gives the state by value, because the folder and the updater it was read from end with the call.
// StateFiles::Skip asks for a reading that leaves the file entries out.
InstalledState state_of(const std::string& text, StateFiles files = StateFiles::Read) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path());
  fixture::write_file_at(updater->work, "installed.json", text);
  return read_state(*updater, files);
}

TEST(ReadState, GivesTheStateFileAsWritten) {
  const InstalledState state = state_of(
      "\xEF\xBB\xBF{\"version\":\"v7\",\"sequence\":7,\"files\":{\"_internal/\\u00e7.dat\":"
      "{\"sha256\":\"ab\",\"size\":1,\"mtime\":1700000000123456789},"
      "\"PLXClient.exe\":{\"sha256\":\"cd\",\"size\":2,\"mtime\":-5}}}");
  EXPECT_EQ(state.version, "v7");
  EXPECT_EQ(state.sequence, 7);
  EXPECT_EQ(listed(state),
            (std::vector<std::string>{"_internal/\xC3\xA7.dat ab 1700000000123456789",
                                      "PLXClient.exe cd -5"}));
}

// A state that another program or a torn write left: whatever an entry
// cannot vouch for vouches for nothing, but its name is still one the
// installation had (the update removes it when the release drops it).
TEST(ReadState, ReadsOddShapesAsAJsonReaderWould) {
  // One text with the version, the sequence and the entries, in the form listed gives, that
  // reading it must yield.
  struct Case {
    const char* what;
    std::string text;
    std::string version;
    std::int64_t sequence;
    std::vector<std::string> files;
  };
  // Members of an entry are judged one by one: in "b" the number 1 is no hash but 2 is a time,
  // which gives "b - 2". A time of 1.5 is not an integer and counts as absent, and an array around
  // a good entry, as in "d", yields nothing but the name. The last row is the largest value a
  // signed 64-bit integer holds.
  const std::vector<Case> cases = {
      {"entries that vouch for nothing",
       R"({"files":{"a":5,"b":{"sha256":1,"mtime":2},"c":{"sha256":"x","mtime":1.5},)"
       R"("d":[{"sha256":"x","mtime":1}],"e":{"sha256":"x","mtime":{"n":1}}}})",
       "",
       0,
       {"a - -", "b - 2", "c x -", "d - -", "e x -"}},
      {"a name twice keeps its first place and its last entry",
       R"({"files":{"a":{"sha256":"x","mtime":1},"b":{},"a":{"sha256":"y","mtime":2}}})",
       "",
       0,
       {"a y 2", "b - -"}},
      {"a member twice takes its last value",
       R"({"version":"v1","version":"v2","files":{"a":{"sha256":"x","sha256":"y","mtime":1}}})",
       "v2",
       0,
       {"a y 1"}},
      {"files twice: the last list",
       R"({"files":{"a":{"sha256":"x","mtime":1}},"files":{"b":{"sha256":"y","mtime":2}}})",
       "",
       0,
       {"b y 2"}},
      {"files that is no object names nothing",
       R"({"files":{"a":{"sha256":"x","mtime":1}},"files":["a"]})",
       "",
       0,
       {}},
      {"version and sequence of other kinds",
       R"({"version":7,"sequence":"7","files":{}})",
       "",
       0,
       {}},
      {"unknown members and nesting are passed over",
       R"({"other":{"files":{"z":{}}},"sequence":9,"files":{"a":{"n":[[{"mtime":3}]],"mtime":4}}})",
       "",
       9,
       {"a - 4"}},
      {"the largest sequence", R"({"sequence":9223372036854775807})", "", 9223372036854775807, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InstalledState state = state_of(c.text);
    EXPECT_EQ(state.version, c.version);
    EXPECT_EQ(state.sequence, c.sequence);
    EXPECT_EQ(listed(state), c.files);
    // A reading that passes the files over sees the same release.
    const InstalledState release = state_of(c.text, StateFiles::Skip);
    EXPECT_EQ(release.version, c.version);
    EXPECT_EQ(release.sequence, c.sequence);
    EXPECT_TRUE(release.files.empty());
  }
}

TEST(ReadState, GivesTheEmptyState_WhenTheFileVouchesForNothing) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // In the torn text the version and the sequence are complete before the cut, so a reader that
  // kept what it had so far would answer v7 and 7. The UTF-16 row passes its length of 4, as the
  // string would otherwise end at the first zero byte. In the last row the outer object adds one
  // level to JSON_DEPTH_LIMIT arrays, which puts the nesting one past the limit.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"torn", "{\"version\":\"v7\",\"sequence\":7,\"files\":{\"a\":{\"sha256\":\"x\",\"mt"},
      {"not UTF-8", "{\"version\":\"v\xE9\",\"sequence\":7}"},
      {"UTF-16", std::string("{\0}\0", 4)},
      {"not an object", "[{\"version\":\"v7\",\"sequence\":7}]"},
      {"text after the object", "{\"version\":\"v7\",\"sequence\":7} {}"},
      {"nested past the bound",
       "{\"version\":\"v7\",\"sequence\":7,\"x\":" + std::string(JSON_DEPTH_LIMIT, '[') +
           std::string(JSON_DEPTH_LIMIT, ']') + "}"},
  };
  // A reading that passes the files over still reads the whole text: a
  // torn end takes the version at its start with it.
  for (const Case& c : cases) {
    for (const StateFiles files : {StateFiles::Read, StateFiles::Skip}) {
      SCOPED_TRACE(c.what);
      const InstalledState state = state_of(c.bytes, files);
      EXPECT_EQ(state.version, "");
      EXPECT_EQ(state.sequence, 0);
      EXPECT_TRUE(state.files.empty());
    }
  }
}

TEST(ReadState, GivesTheEmptyState_WhenTheFileIsMissingOrAFolder) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path());
  EXPECT_EQ(read_state(*updater).sequence, 0);
  // A folder under the state file's name exists but cannot be read as a file; it must end in the
  // empty state as the missing file above does, not in an exception.
  fs::create_directory(updater->work / "installed.json");
  const InstalledState state = read_state(*updater);
  EXPECT_EQ(state.version, "");
  EXPECT_EQ(state.sequence, 0);
  EXPECT_TRUE(state.files.empty());
}

// Gives the writing tests an updater whose root really holds the files of the set, so that their
// sizes, hashes and times can be compared with what the state says.
class InstalledStateText : public testing::Test {
 protected:
  InstalledStateText() : updater(fixture::local_updater(temp.path())) {
    for (const auto& [name, content] : files) fixture::write_file_at(updater->root, name, content);
  }

  // Declared before the updater, which is built from its path; members are destroyed in reverse,
  // so the folder outlives the updater.
  TempFolder temp;
  std::unique_ptr<Updater> updater;
  // In the set's order, which is the manifest's: the non-ASCII name last.
  const fixture::FileSet files = {{"PLXClient.exe", "client"},
                                  {"_internal/\xC3\xA7\xE2\x82\xAC\xF0\x9F\x8E\xB2.dat", "aaa"},
                                  {"_internal/z.dat", "z"}};
};

// Byte for byte what the compact form of the state's tree is, which earlier
// launchers wrote: non-ASCII as \u escapes, pairs above the basic plane.
TEST_F(InstalledStateText, IsTheCompactFormOfTheStateTree) {
  // Before 1970, odd nanoseconds: kept to the file system's resolution
  // (1 ns on ext4, 100 ns on NTFS, rounded down).
  const fs::path dated =
      fixture::path_at(updater->root, "_internal/\xC3\xA7\xE2\x82\xAC\xF0\x9F\x8E\xB2.dat");
  platform::set_modified_time_ns(dated, -1000000001);
  const std::int64_t kept = platform::modified_time_ns(dated);
  // Rounding down to 100 ns gives -1000000100, which passes both bounds. Rounding towards zero
  // would give -1000000000 and fail the first.
  EXPECT_LE(kept, -1000000001);
  EXPECT_GT(kept, -1000000001 - 100);

  const Json manifest = fixture::manifest_of("v3", 3, files);
  const std::string text = installed_state(*updater, read_release(manifest));

  Json tree = Json::object();
  tree["version"] = "v3";
  tree["sequence"] = 3;
  tree["files"] = Json::object();
  for (const Json& row : manifest["files"]) {
    const std::string name = row["path"];
    tree["files"][name] = {
        {"sha256", row["sha256"]},
        {"size", row["size"]},
        {"mtime", platform::modified_time_ns(fixture::path_at(updater->root, name))}};
  }
  EXPECT_EQ(text, compact_json(tree));
  // Looks at the raw text, independent of compact_json. The last character of the name, U+1F3B2,
  // lies above the basic plane and becomes the pair d83c dfb2. The hash must come first in the
  // entry, and the next check wants the time last, after the size 3 of "aaa".
  EXPECT_NE(text.find("/\\u00e7\\u20ac\\ud83c\\udfb2.dat\":{\"sha256\":\""), std::string::npos);
  EXPECT_NE(text.find(",\"size\":3,\"mtime\":" + std::to_string(kept) + "}"), std::string::npos);
  EXPECT_EQ(listed(parse_state_text(text)).size(), 3u);
}

TEST_F(InstalledStateText, TakesTheTimesTheScanSawOfUnchangedFiles) {
  Release release = read_release(fixture::manifest_of("v3", 3, files));
  // The times run parallel to the release's rows. Index 2 is the non-ASCII name, which sorts last,
  // so 42 belongs to it, while the empty first slot sends the writer to the disk for
  // PLXClient.exe.
  release.unchanged_times = {std::nullopt, std::nullopt, 42};
  const std::string text = installed_state(*updater, release);
  const Json tree = Json::parse(text);
  EXPECT_EQ(tree["files"]["PLXClient.exe"]["mtime"],
            platform::modified_time_ns(updater->root / "PLXClient.exe"));
  EXPECT_EQ(tree["files"]["_internal/\xC3\xA7\xE2\x82\xAC\xF0\x9F\x8E\xB2.dat"]["mtime"], 42);
}

// The state of a large release reaches its file in pieces of about 64 KiB
// that make the same text, never as one string of megabytes.
TEST(InstalledState, ALargeStateIsHandedOnInPiecesThatMakeItsText) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path());
  fixture::FileSet many;
  for (int index = 0; index < 2000; ++index)
    many["_internal/data/file-" + std::to_string(index) + ".dat"] = "x";
  Release release = read_release(fixture::manifest_of("v3", 3, many));
  // None of the 2000 files is on disk. Giving every row a time keeps the writer from asking the
  // file system, which would throw for a missing file.
  release.unchanged_times.assign(release.rows.size(), 42);

  std::vector<std::string> pieces;
  installed_state(*updater, release,
                  [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
  std::string joined;
  std::size_t largest = 0;
  for (const std::string& piece : pieces) {
    joined += piece;
    largest = std::max(largest, piece.size());
  }
  EXPECT_EQ(joined, installed_state(*updater, release));
  // An entry takes nearly 130 bytes, so 2000 of them make about 250,000, enough for more than
  // three pieces. The next bound lets a piece pass 64 KiB by less than 256 bytes, room for an
  // entry of this size.
  EXPECT_GT(joined.size(), 3u * 65536u);
  EXPECT_LT(largest, 65536u + 256u);
}

TEST(InstalledState, FileMissing_FailsWithTheFileSystemFailure) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path());
  const Json manifest = fixture::manifest_of("v3", 3, {{"PLXClient.exe", "client"}});
  // The manifest names a file that was never written to the root, so asking for its time fails,
  // and that failure must reach the caller unchanged.
  EXPECT_THROW(installed_state(*updater, read_release(manifest)), fs::filesystem_error);
}

}  // namespace
}  // namespace pallion
