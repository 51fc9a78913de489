#include "engine/transaction_files.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;

// Every byte value, NUL and line ends included, in an order that repeats
// only every 251 bytes, so that a piece lost, doubled or shifted shows.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t index = 0; index < size; ++index)
    bytes[index] = static_cast<char>((index * 7 + index / 251) % 256);
  return bytes;
}

TEST(ReadBytes, GivesTheWholeFileByteForByte) {
  TempFolder temp;
  // Around the size of the pieces it reads in, and a state file's size.
  for (std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 3 * 65536u + 11, 2'945'062u}) {
    SCOPED_TRACE(size);
    const fs::path file = temp.path() / "state.json";
    const std::string bytes = pattern(size);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(read_bytes(file), bytes);
  }
}

TEST(ReadBytes, FailsWithTheFileSystemFailure_WhenTheFileIsMissing) {
  TempFolder temp;
  try {
    read_bytes(temp.path() / "missing.json");
    FAIL() << "a missing file was read";
  } catch (const fs::filesystem_error& failure) {
    EXPECT_EQ(failure.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(failure.path1(), temp.path() / "missing.json");
  }
}

}  // namespace
}  // namespace pallion
