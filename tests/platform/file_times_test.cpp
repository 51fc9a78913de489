#include "platform/file_times.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::platform {
namespace {

// Times as the installed state keeps them come back as they were set: the
// state's check of a file by its time depends on it. Multiples of 100 ns,
// the precision of NTFS.
TEST(FileTimes, AModificationTimeComesBackAsItWasSet) {
  TempFolder dir;
  const auto file = dir.path() / "a.dat";
  testbench::write_file_bytes(file, "a");
  for (std::int64_t ns : {std::int64_t{1700000000123456700}, std::int64_t{1700000000000000000},
                          std::int64_t{-1234567800}, std::int64_t{100}}) {
    set_modified_time_ns(file, ns);
    EXPECT_EQ(modified_time_ns(file), ns);
  }
}

TEST(FileTimes, AMissingFileFails) {
  TempFolder dir;
  EXPECT_THROW(set_modified_time_ns(dir.path() / "missing", 0), std::filesystem::filesystem_error);
  EXPECT_THROW(modified_time_ns(dir.path() / "missing"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace pallion::platform
