#include "platform/volume_identity.hpp"

#include <gtest/gtest.h>

#include "support/host_drive.hpp"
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

// A link above the folder, as Windows' junctions and wine's drives are:
// both names are the same folder once the link is resolved.
TEST(SameFolder, AFolderReachedPastALinkAboveItIsTheSame) {
  TempFolder dir;
  fs::create_directories(dir.path() / "game");
  const std::optional<fs::path> other = testbench::name_past_the_drive_link(dir.path() / "game");
  if (!other) GTEST_SKIP() << "no second name of a folder here";
  EXPECT_TRUE(same_folder(*other, dir.path() / "game"));
  EXPECT_TRUE(same_folder(*other / "missing", dir.path() / "game" / "missing"));
  EXPECT_TRUE(folders_overlap(*other / "inner", dir.path() / "game"));
  EXPECT_FALSE(same_folder(*other, dir.path()));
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
