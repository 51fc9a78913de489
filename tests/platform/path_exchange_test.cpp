/*
 * Checks that exchange_paths swaps two names, even a file with a folder, and tells two failures
 * apart: false where the file system has no such operation, an exception where a name is missing.
 * Each test tries an exchange first and skips on false.
 */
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
  // False promises that nothing moved, so both names are checked before the skip.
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
  // The first exchange put "b" under this name; the failed second one must leave it there.
  EXPECT_EQ(read_file_text(dir.path() / "a"), "b");
}

}  // namespace
}  // namespace pallion::platform
