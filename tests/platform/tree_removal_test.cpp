/*
 * Checks that remove_tree deletes a path with all that lies below it, reports how many entries
 * went, and takes symbolic links away without following them.
 */
#include "platform/tree_removal.hpp"

#include <gtest/gtest.h>

#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;
using testbench::read_file_text;
using testbench::write_file_bytes;

TEST(RemoveTree, RemovesAFolderWithEverythingInItOrAFileOrNothing) {
  TempFolder dir;
  write_file_bytes(dir.path() / "tree" / "a" / "b" / "file", "x");
  write_file_bytes(dir.path() / "tree" / "top", "y");
  fs::create_directories(dir.path() / "tree" / "empty");
  write_file_bytes(dir.path() / "single", "z");
  // The count takes in folders and the root itself: tree, a, b, file, top and empty make 6.
  EXPECT_EQ(remove_tree(dir.path() / "tree"), 6u);
  EXPECT_EQ(remove_tree(dir.path() / "single"), 1u);
  std::error_code error;
  // A missing path is no failure: it counts 0 and leaves the error code clear.
  EXPECT_EQ(remove_tree(dir.path() / "missing", error), 0u);
  EXPECT_FALSE(error);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Links at any depth, the removed path itself among them, go as links: what
// they lead to, a folder of the player's, stays whole.
TEST(RemoveTree, NeverRemovesWhatALinkLeadsTo) {
  TempFolder dir;
  const fs::path kept = dir.path() / "kept";
  write_file_bytes(kept / "inner" / "file", "the player's");
  fs::create_directories(dir.path() / "tree" / "deeper");
  // The chain stops at the first link that cannot be made, and the test is then skipped.
  const bool links =
      testbench::make_directory_symlink(kept, dir.path() / "tree" / "deeper" / "folder-link") &&
      testbench::make_symlink(kept / "inner" / "file", dir.path() / "tree" / "file-link") &&
      testbench::make_directory_symlink(kept, dir.path() / "top-link");
  if (!links) GTEST_SKIP() << "no symbolic links here";
  remove_tree(dir.path() / "tree");
  remove_tree(dir.path() / "top-link");
  // symlink_status looks at the name itself; a plain exists would follow a leftover link and
  // report false if its target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "tree")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "top-link")));
  EXPECT_EQ(read_file_text(kept / "inner" / "file"), "the player's");
}

}  // namespace
}  // namespace pallion::platform
