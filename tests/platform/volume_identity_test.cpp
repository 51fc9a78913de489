#include "platform/volume_identity.hpp"

#include <gtest/gtest.h>

#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;

TEST(SameFolder, ComparesPathsWithTheirLinksResolved) {
  TempFolder dir;
  fs::create_directories(dir.path() / "real" / "inner");
  if (!testbench::make_directory_symlink(dir.path() / "real", dir.path() / "link"))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_TRUE(same_folder(dir.path() / "link", dir.path() / "real"));
  EXPECT_TRUE(same_folder(dir.path() / "link" / "inner" / "..", dir.path() / "real"));
  // A missing tail is taken as written, below its resolved parent.
  EXPECT_TRUE(same_folder(dir.path() / "link" / "missing", dir.path() / "real" / "missing"));
  EXPECT_FALSE(same_folder(dir.path() / "real" / "inner", dir.path() / "real"));
}

TEST(VolumeIdentity, IsSharedWithinAVolumeAndFailsForAMissingPath) {
  TempFolder dir;
  fs::create_directories(dir.path() / "a" / "b");
  EXPECT_EQ(volume_identity(dir.path() / "a" / "b"), volume_identity(dir.path()));
  EXPECT_THROW(volume_identity(dir.path() / "missing"), fs::filesystem_error);
  // /dev/shm is a memory file system of its own where it exists.
  if (fs::is_directory("/dev/shm") && dir.path().string().rfind("/dev/shm", 0) != 0) {
    EXPECT_NE(volume_identity("/dev/shm"), volume_identity(dir.path()));
  }
}

}  // namespace
}  // namespace pallion::platform
