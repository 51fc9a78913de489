#include "support/durable_file.hpp"

#include <gtest/gtest.h>

#include "support/test_files.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/c_file.hpp"
#include "support/file_sync.hpp"
#include "support/held_open_file.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

TEST(AtomicJson, WritesTheCompactFormAndLeavesNoTemporary) {
  TempFolder dir;
  auto target = dir.path() / "installed.json";
  write_file(target, "old");
  Json data = Json::object();
  data["version"] = "2.0";
  data["files"] = Json::object({{"a\xC3\xA9", 1}});
  atomic_json(target, data);
  EXPECT_EQ(testbench::read_file_text(target), R"({"version":"2.0","files":{"a\u00e9":1}})");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "installed.json.tmp"));
}

TEST(AtomicJson, FailureLeavesTheOldFileWhole) {
  TempFolder dir;
  auto target = dir.path() / "state.json";
  write_file(target, "old");
  // A folder where the temporary file must go makes the write fail.
  std::filesystem::create_directory(dir.path() / "state.json.tmp");
  EXPECT_THROW(atomic_json(target, Json::object()), std::system_error);
  EXPECT_EQ(testbench::read_file_text(target), "old");
}

TEST(AtomicWritePieces, WritesThePiecesInOrder) {
  TempFolder dir;
  auto target = dir.path() / "transaction.json";
  write_file(target, "old");
  atomic_write_pieces(target, [](const TextSink& sink) {
    sink("{\"operations\":[");
    sink("");
    sink("1,2");
    sink("]}");
  });
  EXPECT_EQ(testbench::read_file_text(target), "{\"operations\":[1,2]}");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "transaction.json.tmp"));
}

// A text that fails half made (a name that cannot be written, a file that
// cannot be read) leaves the target as it was and no half-written temporary.
TEST(AtomicWritePieces, AProducerThatFailsLeavesTheOldFileAndNoTemporary) {
  TempFolder dir;
  auto target = dir.path() / "installed.json";
  write_file(target, "old");
  const auto half_then_fail = [](const TextSink& sink) {
    sink(std::string(100000, 'x'));
    throw std::runtime_error("no UTF-8");
  };
  EXPECT_THROW(atomic_write_pieces(target, half_then_fail), std::runtime_error);
  EXPECT_EQ(testbench::read_file_text(target), "old");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "installed.json.tmp"));
}

// What stands at the temporary name and could not be opened is not this
// write's to remove.
TEST(AtomicWritePieces, AFolderAtTheTemporaryNameIsLeftAlone) {
  TempFolder dir;
  auto target = dir.path() / "state.json";
  std::filesystem::create_directory(dir.path() / "state.json.tmp");
  EXPECT_THROW(atomic_write_pieces(target, [](const TextSink& sink) { sink("{}"); }),
               std::system_error);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "state.json.tmp"));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A target that another program holds open (an anti-virus scanning the
// state, on Windows) refuses the rename: the reason is the system's, so
// that the player hears the file is in use, and the old text stays.
TEST(AtomicWritePieces, ATargetHeldOpenKeepsItsTextAndTheReason) {
  TempFolder dir;
  auto target = dir.path() / "installed.json";
  write_file(target, "old");
  testbench::HeldOpenFile held(target);
  if (!held.held()) GTEST_SKIP() << "an open file never stops a rename here";
  try {
    atomic_write(target, "new");
    ADD_FAILURE() << "the write succeeded";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_TRUE(e.code() == std::errc::device_or_resource_busy ||
                e.code() == std::errc::permission_denied)
        << e.what();
  }
  EXPECT_EQ(testbench::read_file_text(target), "old");
}

TEST(WriteFile, ReplacesContentDirectly) {
  TempFolder dir;
  auto target = dir.path() / "last-result.json";
  write_file(target, "a much longer first content");
  write_file(target, "short");
  EXPECT_EQ(testbench::read_file_text(target), "short");
  EXPECT_THROW(write_file(dir.path() / "missing" / "x", "y"), std::system_error);
}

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

// Every index is named once and tried, whatever fails; the failure thrown
// is the first in index order, not the first to happen on some thread.
TEST(SyncPaths, TriesEveryFileAndThrowsTheFirstFailureInOrder) {
  TempFolder folder;
  constexpr std::size_t COUNT = 40;
  const auto name = [&](std::size_t index) {
    return folder.path() / ("file-" + std::to_string(index) + ".bin");
  };
  for (std::size_t index = 0; index < COUNT; ++index)
    if (index != 7 && index != 31) testbench::write_file_bytes(name(index), "x");

  std::mutex lock;
  std::multiset<std::size_t> named;
  const auto file = [&](std::size_t index) {
    std::lock_guard guard(lock);
    named.insert(index);
    return name(index);
  };
  try {
    sync_paths(COUNT, file, 6);
    ADD_FAILURE() << "two missing files were forced";
  } catch (const std::system_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("file-7.bin"), std::string::npos) << failure.what();
  }
  ASSERT_EQ(named.size(), COUNT);
  for (std::size_t index = 0; index < COUNT; ++index) EXPECT_EQ(named.count(index), 1u) << index;

  testbench::write_file_bytes(name(7), "x");
  testbench::write_file_bytes(name(31), "x");
  EXPECT_NO_THROW(sync_paths(COUNT, name, 6));
  EXPECT_NO_THROW(sync_paths(0, name, 6));
}

}  // namespace
}  // namespace pallion
