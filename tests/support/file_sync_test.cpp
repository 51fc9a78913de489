// Getting a file's bytes on their way to storage, on real files.
#include "support/file_sync.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/c_file.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion {
namespace {

// The writeback can only start on bytes the file holds: what the stream
// still buffers must reach the file first, and the stream stays usable.
TEST(StartWriteback, FlushesTheStreamAndLeavesItOpenForMore) {
  TempFolder dir;
  const auto path = dir.path() / "staged.bin";
  std::FILE* file = open_c_file(path, "wb");
  ASSERT_NE(file, nullptr);
  const std::string first(1000, 'a');
  ASSERT_EQ(std::fwrite(first.data(), 1, first.size(), file), first.size());
  start_writeback(file, path);
  EXPECT_EQ(testbench::read_file_text(path), first);
  ASSERT_EQ(std::fwrite("tail", 1, 4, file), 4u);
  sync_file(file, path);
  ASSERT_EQ(std::fclose(file), 0);
  EXPECT_EQ(testbench::read_file_text(path), first + "tail");
}

// A flush that fails must not pass for one that reached the file: the
// stream may drop the bytes it could not write, and the close after it
// would then report nothing.
TEST(StartWriteback, AFailedFlushIsTheFilesFailure) {
  const std::filesystem::path full = "/dev/full";
  if (!std::filesystem::exists(full)) GTEST_SKIP() << "no device here refuses every write";
  std::FILE* file = open_c_file(full, "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite("bytes", 1, 5, file), 5u);
  EXPECT_THROW(start_writeback(file, full), std::system_error);
  std::fclose(file);
}

}  // namespace
}  // namespace pallion
