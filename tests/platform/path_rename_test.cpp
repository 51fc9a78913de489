/*
 * Checks rename_path in both its forms, the one that throws and the one that fills an error code.
 * Successful renames replace a file or move a folder with its content; failed ones must give the
 * system's reason and leave the files as they were.
 */
#include "platform/path_rename.hpp"

#include <gtest/gtest.h>

#include "support/held_open_file.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;
using testbench::read_file_text;
using testbench::write_file_bytes;

TEST(PathRename, ReplacesAnExistingFileAndMovesAFolder) {
  TempFolder dir;
  write_file_bytes(dir.path() / "from", "new");
  write_file_bytes(dir.path() / "to", "old");
  rename_path(dir.path() / "from", dir.path() / "to");
  EXPECT_EQ(read_file_text(dir.path() / "to"), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "from"));
  // The folder goes to a name that does not exist yet; only the file case above replaces
  // something.
  write_file_bytes(dir.path() / "a" / "inside", "x");
  rename_path(dir.path() / "a", dir.path() / "b");
  EXPECT_EQ(read_file_text(dir.path() / "b" / "inside"), "x");
}

// The reason of a failure is what callers decide by: it must survive.
TEST(PathRename, AFailureKeepsItsReason) {
  TempFolder dir;
  write_file_bytes(dir.path() / "file", "kept");
  struct Case {
    const char* name;
    fs::path from, to;
  };
  // In the second row the source exists and only the target's parent is missing, yet the code is
  // the same as for a missing source. That row uses "file", which is why its content is checked
  // after the loop.
  const Case cases[] = {
      {"a missing source", dir.path() / "missing", dir.path() / "to"},
      {"a missing folder on the way", dir.path() / "file", dir.path() / "no" / "to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    rename_path(c.from, c.to, error);
    EXPECT_EQ(error, std::errc::no_such_file_or_directory) << error.message();
    try {
      rename_path(c.from, c.to);
      ADD_FAILURE() << "the rename succeeded";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory) << e.what();
    }
  }
  EXPECT_EQ(read_file_text(dir.path() / "file"), "kept");
}

TEST(PathRename, AFileHeldOpenIsRefusedAsInUse) {
  TempFolder dir;
  write_file_bytes(dir.path() / "held", "old");
  write_file_bytes(dir.path() / "new", "new");
  testbench::HeldOpenFile held(dir.path() / "held");
  // Where an open file does not block a rename, there is no refusal to check.
  if (!held.held()) GTEST_SKIP() << "an open file never stops a rename here";
  std::error_code error;
  rename_path(dir.path() / "new", dir.path() / "held", error);
  // Either code counts as "in use", so a caller has to accept both.
  EXPECT_TRUE(error == std::errc::device_or_resource_busy || error == std::errc::permission_denied)
      << error.message();
  EXPECT_EQ(read_file_text(dir.path() / "held"), "old");
}

}  // namespace
}  // namespace pallion::platform
