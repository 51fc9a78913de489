#include "platform/path_exchange.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;
using testbench::read_file_text;
using testbench::write_file_bytes;

TEST(PathExchange, SwapsAFileAndAFolderOrChangesNothing) {
  TempFolder dir;
  fs::path file = dir.path() / "Pallion.exe";
  fs::path folder = dir.path() / "Pallion.exe.new";
  write_file_bytes(file, "old");
  write_file_bytes(folder / "inside", "new");
  if (!exchange_paths(file, folder)) {
    EXPECT_EQ(read_file_text(file), "old");
    EXPECT_EQ(read_file_text(folder / "inside"), "new");
    GTEST_SKIP() << "this file system cannot exchange names";
  }
  EXPECT_EQ(read_file_text(file / "inside"), "new");
  EXPECT_EQ(read_file_text(folder), "old");
}

TEST(PathExchange, AMissingNameIsAFailureNotAFallback) {
  TempFolder dir;
  write_file_bytes(dir.path() / "a", "a");
  write_file_bytes(dir.path() / "b", "b");
  if (!exchange_paths(dir.path() / "a", dir.path() / "b"))
    GTEST_SKIP() << "this file system cannot exchange names";
  try {
    exchange_paths(dir.path() / "a", dir.path() / "missing");
    ADD_FAILURE() << "a missing name was exchanged or taken for a missing feature";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  EXPECT_EQ(read_file_text(dir.path() / "a"), "b");
}

// Either the platform replaces in one step, keeping the old content under
// its second name, or it changes nothing and the swap falls back.
TEST(ReplaceKeepingOld, PutsTheNewFileInPlaceAndKeepsTheOldOneOrChangesNothing) {
  TempFolder dir;
  const fs::path live = dir.path() / "Pallion.exe", fresh = dir.path() / "Pallion.exe.new",
                 old = dir.path() / "Pallion.exe.old";
  write_file_bytes(live, "old");
  write_file_bytes(fresh, "new");
  if (!replace_keeping_old(fresh, live, old)) {
    EXPECT_EQ(read_file_text(live), "old");
    EXPECT_EQ(read_file_text(fresh), "new");
    EXPECT_FALSE(fs::exists(old));
    GTEST_SKIP() << "no replacement in one step here (names are exchanged instead)";
  }
  EXPECT_EQ(read_file_text(live), "new");
  EXPECT_EQ(read_file_text(old), "old");
  EXPECT_FALSE(fs::exists(fresh));
}

TEST(ReplaceKeepingOld, AFolderIsNeverReplacedThisWay) {
  TempFolder dir;
  write_file_bytes(dir.path() / "_launcher" / "a", "old");
  write_file_bytes(dir.path() / "_launcher.new" / "a", "new");
  EXPECT_FALSE(replace_keeping_old(dir.path() / "_launcher.new", dir.path() / "_launcher",
                                   dir.path() / "_launcher.old"));
  EXPECT_EQ(read_file_text(dir.path() / "_launcher" / "a"), "old");
  EXPECT_FALSE(fs::exists(dir.path() / "_launcher.old"));
}

}  // namespace
}  // namespace pallion::platform
