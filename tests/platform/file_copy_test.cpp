/*
 * Checks copy_file_replacing on an existing target, a new target and a missing source, reading the
 * target back each time.
 */
#include "platform/file_copy.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::platform {
namespace {

using testbench::read_file_text;
using testbench::write_file_bytes;

TEST(FileCopy, ReplacesAnExistingFileWithTheWholeContent) {
  TempFolder dir;
  write_file_bytes(dir.path() / "from", "new");
  // Longer than the new text, so a copy that wrote over it without cutting it off would leave old
  // words after "new".
  write_file_bytes(dir.path() / "to", "the older and longer content");
  copy_file_replacing(dir.path() / "from", dir.path() / "to");
  EXPECT_EQ(read_file_text(dir.path() / "to"), "new");
  copy_file_replacing(dir.path() / "from", dir.path() / "fresh");
  EXPECT_EQ(read_file_text(dir.path() / "fresh"), "new");
}

TEST(FileCopy, AMissingSourceFailsAndLeavesTheTarget) {
  TempFolder dir;
  write_file_bytes(dir.path() / "to", "kept");
  // The source has to fail before the target is emptied, or "kept" would be lost.
  EXPECT_THROW(copy_file_replacing(dir.path() / "missing", dir.path() / "to"),
               std::filesystem::filesystem_error);
  EXPECT_EQ(read_file_text(dir.path() / "to"), "kept");
}

}  // namespace
}  // namespace pallion::platform
