#include "engine/installed_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_times.hpp"
#include "release_fixture.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;

TEST(ReadState, GivesTheStateFileAsWritten) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path());
  const std::string text =
      "{\"version\":\"v7\",\"sequence\":7,\"files\":{\"_internal/\\u00e7.dat\":"
      "{\"sha256\":\"ab\",\"size\":1,\"mtime\":1700000000123456789}}}";
  fixture::write_file_at(updater->work, "installed.json", text);
  const Json state = read_state(*updater);
  EXPECT_EQ(compact_json(state), text);
  EXPECT_EQ(state["files"].begin().key(), "_internal/\xC3\xA7.dat");
  EXPECT_EQ(state["files"]["_internal/\xC3\xA7.dat"]["mtime"].get<std::int64_t>(),
            1700000000123456789);
}

TEST(ReadState, GivesTheEmptyState_WhenTheFileVouchesForNothing) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"torn", "{\"version\":\"v7\",\"seq"},
      {"not UTF-8", "{\"version\":\"v\xE9\"}"},
      {"UTF-16", std::string("{\0}\0", 4)},
      {"not an object", "[1,2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    auto updater = fixture::local_updater(temp.path());
    fixture::write_file_at(updater->work, "installed.json", c.bytes);
    EXPECT_EQ(compact_json(read_state(*updater)), "{\"sequence\":0,\"files\":{}}");
  }
}

TEST(ReadState, GivesTheEmptyState_WhenTheFileIsMissingOrAFolder) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path());
  EXPECT_EQ(read_state(*updater), empty_state());
  fs::create_directory(updater->work / "installed.json");
  EXPECT_EQ(read_state(*updater), empty_state());
  EXPECT_FALSE(empty_state().contains("version"));
}

TEST(InstalledState, ListsEveryRowWithTheFilesModificationTime) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path());
  const fixture::FileSet files = {{"PLXClient.exe", "client"}, {"_internal/a.dat", "aaa"}};
  for (const auto& [name, content] : files) fixture::write_file_at(updater->root, name, content);
  // Before 1970, odd nanoseconds: kept to the file system's resolution
  // (1 ns on ext4, 100 ns on NTFS, rounded down).
  const fs::path dated = updater->root / "_internal/a.dat";
  platform::set_modified_time_ns(dated, -1000000001);
  const std::int64_t kept = platform::modified_time_ns(dated);
  EXPECT_LE(kept, -1000000001);
  EXPECT_GT(kept, -1000000001 - 100);

  const Json state = installed_state(*updater, fixture::manifest_of("v3", 3, files));
  EXPECT_EQ(state["version"], "v3");
  EXPECT_EQ(state["sequence"], 3);
  ASSERT_EQ(state["files"].size(), 2u);
  EXPECT_EQ(state["files"].begin().key(), "PLXClient.exe");
  EXPECT_EQ(state["files"]["_internal/a.dat"].dump(),
            "{\"sha256\":\"9834876dcfb05cb167a5c24953eba58c4ac89b1adf57f28f2f9d09af107ee8f0\","
            "\"size\":3,\"mtime\":" +
                std::to_string(kept) + "}");
}

TEST(InstalledState, FileMissing_FailsWithTheFileSystemFailure) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path());
  const Json manifest = fixture::manifest_of("v3", 3, {{"PLXClient.exe", "client"}});
  EXPECT_THROW(installed_state(*updater, manifest), fs::filesystem_error);
}

}  // namespace
}  // namespace pallion
