/*
 * Checks that LockedFile creates its file, holds it against this process and others for as long as
 * the object lives, and reports failures by type: LockHeld for a lock already taken,
 * std::system_error for a path that cannot be opened. The inner blocks matter, as their end
 * releases the lock before the next check.
 */
#include "platform/install_lock.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "support/run_process.hpp"
#include "support/temp_folder.hpp"

namespace pallion::platform {
namespace {

std::string content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(LockedFile, CreatesFoldersAndWritesOneByte) {
  TempFolder folder;
  auto path = folder.path() / "a" / "b" / "running.lock";
  { LockedFile lock(path); }
  EXPECT_EQ(content(path), "0");
}

TEST(LockedFile, ExistingContent_KeptAsIs) {
  TempFolder folder;
  auto path = folder.path() / "running.lock";
  std::ofstream(path, std::ios::binary) << "12345";
  { LockedFile lock(path); }
  EXPECT_EQ(content(path), "12345");
}

TEST(LockedFile, SecondLockInSameProcess_FailsUntilFirstLeaves) {
  TempFolder folder;
  auto path = folder.path() / "running.lock";
  {
    LockedFile first(path);
    // A lock that belonged to the process, as fcntl's F_SETLK locks do, would let this second one
    // succeed.
    EXPECT_THROW(LockedFile second(path), LockHeld);
  }
  EXPECT_NO_THROW(LockedFile again(path));
  // Still one byte: neither the refused attempt nor the later lock adds another.
  EXPECT_EQ(content(path), "0");
}

TEST(LockedFile, OtherProcess_SeesTheLockHeld) {
  if (!program_available("flock")) GTEST_SKIP() << "flock(1) is not installed";
  TempFolder folder;
  auto path = folder.path() / "running.lock";
  {
    LockedFile lock(path);
    // With --nonblock, flock exits with 1 when the lock is held; otherwise it runs the command and
    // passes on its exit code, here 0 from true.
    EXPECT_EQ(run_process({"flock", "--nonblock", path.string(), "true"}).exit_code, 1);
  }
  EXPECT_EQ(run_process({"flock", "--nonblock", path.string(), "true"}).exit_code, 0);
}

TEST(LockedFile, UnopenablePath_IsSystemError) {
  TempFolder folder;
  // A folder where the file should be cannot be opened as a file.
  std::filesystem::create_directories(folder.path() / "running.lock");
  EXPECT_THROW(LockedFile lock(folder.path() / "running.lock"), std::system_error);
  // A file where the folder should be cannot be made a folder.
  std::ofstream(folder.path() / "file", std::ios::binary) << "x";
  EXPECT_THROW(LockedFile lock(folder.path() / "file" / "running.lock"), std::system_error);
}

}  // namespace
}  // namespace pallion::platform
