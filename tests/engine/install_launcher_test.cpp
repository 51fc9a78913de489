// The swap of a staged launcher into a launcher folder, on real files: the
// success path and the rollback after each step that can be made to fail.
#include "engine/install_launcher.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::write_file_bytes;

// Every entry below a folder but the folder's lock, which every swap and
// start leaves and which is no part of a launcher: files with their
// content, folders with "/", links with "->" and their target.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string name = e.path().lexically_relative(folder).generic_string();
    if (name == "Pallion.exe.lock") continue;
    if (e.is_symlink())
      entries[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      entries[name + "/"] = "";
    else
      entries[name] = testbench::read_file_text(e.path());
  }
  return entries;
}

// The target starts with an old launcher and the stage with a new one. gone.dll exists only in the
// old runtime folder, so it shows whether that folder is replaced or merely written over, and
// game.txt shows that the swap leaves other files alone.
class InstallLauncher : public testing::Test {
 protected:
  InstallLauncher() {
    write_file_bytes(target() / "Pallion.exe", "old exe");
    write_file_bytes(target() / "_launcher" / "cacert.pem", "old bundle");
    write_file_bytes(target() / "_launcher" / "gone.dll", "only in the old launcher");
    write_file_bytes(target() / "game.txt", "not the launcher's");
    write_file_bytes(stage() / "Pallion.exe", "new exe");
    write_file_bytes(stage() / "_launcher" / "cacert.pem", "new bundle");
    write_file_bytes(stage() / "_launcher" / "art" / "logo.png", "new logo");
  }
  fs::path target() const { return dir.path() / "target"; }
  fs::path stage() const { return dir.path() / "stage"; }

  // The swap must fail, and leave the folder exactly as it was.
  void expect_rolled_back() {
    // Taken after the test has set up its obstacle, so the obstacle belongs to the state that must
    // survive. Any .new or .old entry the failed swap created would show up as a difference.
    auto before = snapshot(target());
    EXPECT_ANY_THROW(install_launcher(stage(), target()));
    EXPECT_EQ(snapshot(target()), before);
  }

  TempFolder dir;
};

TEST_F(InstallLauncher, ReplacesBothPartsAndKeepsTimesAndPermissions) {
  // A fixed time in the past, so a copy stamped with the current time would be noticed. In the
  // same way owner_all, mode 0700, differs from what a newly created file usually gets.
  auto when = fs::file_time_type(std::chrono::seconds(1600000000));
  fs::last_write_time(stage() / "_launcher" / "art" / "logo.png", when);
  fs::permissions(stage() / "Pallion.exe", fs::perms::owner_all);
  install_launcher(stage(), target());
  // The whole folder is compared, so gone.dll and any side copies must have disappeared too.
  EXPECT_EQ(snapshot(target()), (std::map<std::string, std::string>{
                                    {"Pallion.exe", "new exe"},
                                    {"_launcher/", ""},
                                    {"_launcher/cacert.pem", "new bundle"},
                                    {"_launcher/art/", ""},
                                    {"_launcher/art/logo.png", "new logo"},
                                    {"game.txt", "not the launcher's"},
                                }));
  EXPECT_EQ(fs::last_write_time(target() / "_launcher" / "art" / "logo.png"), when);
  EXPECT_EQ(fs::status(target() / "Pallion.exe").permissions(), fs::perms::owner_all);
}

TEST_F(InstallLauncher, LeftoversOfAnEarlierSwapGoFirst) {
  write_file_bytes(target() / "Pallion.exe.old", "older exe");
  // Nested, so that deleting it takes a recursive removal.
  write_file_bytes(target() / "_launcher.old" / "x" / "y", "older runtime");
  install_launcher(stage(), target());
  EXPECT_FALSE(fs::exists(target() / "Pallion.exe.old"));
  EXPECT_FALSE(fs::exists(target() / "_launcher.old"));
  EXPECT_EQ(testbench::read_file_text(target() / "Pallion.exe"), "new exe");
}

TEST_F(InstallLauncher, CopiesLeftByAStoppedSwapGoFirst) {
  write_file_bytes(target() / "Pallion.exe.new", "half an exe");
  // The stopped copy lacks the art folder and holds wrong bytes, so it has to be discarded and not
  // continued.
  write_file_bytes(target() / "_launcher.new" / "cacert.pem", "half a runtime");
  install_launcher(stage(), target());
  EXPECT_FALSE(fs::exists(target() / "Pallion.exe.new"));
  EXPECT_FALSE(fs::exists(target() / "_launcher.new"));
  EXPECT_EQ(testbench::read_file_text(target() / "_launcher" / "cacert.pem"), "new bundle");
}

TEST_F(InstallLauncher, ALeftoverThatCannotBeDeletedStopsItBeforeAnythingMoves) {
  // A folder with something in it stands where a single file is expected. Deleting it as a file
  // fails even for root, whom permission bits would not stop.
  write_file_bytes(target() / "Pallion.exe.old" / "in-use", "a folder in the way");
  expect_rolled_back();
}

TEST_F(InstallLauncher, AFailedRuntimeCopyRestoresTheOldLauncher) {
  // The link points at nothing, so copying what it refers to fails while the runtime folder is
  // being copied.
  fs::create_symlink(dir.path() / "missing", stage() / "_launcher" / "broken.dll");
  expect_rolled_back();
}

TEST_F(InstallLauncher, AFailedExecutableCopyRestoresTheOldLauncher) {
  // The staged runtime folder is still complete, so the failure comes from the executable alone.
  fs::remove(stage() / "Pallion.exe");
  expect_rolled_back();
}

// An executable that is a mount point cannot be renamed: the failure comes
// after the new runtime folder has taken its place, which must be undone.
TEST_F(InstallLauncher, AnExecutableThatCannotBeReplacedPutsTheOldRuntimeFolderBack) {
  write_file_bytes(dir.path() / "held.exe", "old exe");
  // The file is mounted over itself in content, and renaming a mount point fails with EBUSY on
  // Linux.
  if (::mount((dir.path() / "held.exe").c_str(), (target() / "Pallion.exe").c_str(), nullptr,
              MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "a bind mount needs root";
  // The helper uses EXPECT checks, which do not leave the test, so the unmount below runs even
  // after a mismatch and the temporary folder can be deleted.
  expect_rolled_back();
  ::umount2((target() / "Pallion.exe").c_str(), MNT_DETACH);
}

TEST_F(InstallLauncher, AFolderWithoutTheExecutableGetsOneBesideTheRenamedOne) {
  // The launcher is found by its fixed name only. A copy the user renamed is neither replaced nor
  // removed.
  fs::rename(target() / "Pallion.exe", target() / "MyLauncher.exe");
  install_launcher(stage(), target());
  EXPECT_EQ(testbench::read_file_text(target() / "Pallion.exe"), "new exe");
  EXPECT_EQ(testbench::read_file_text(target() / "MyLauncher.exe"), "old exe");
}

TEST_F(InstallLauncher, AFailureInAFolderWithoutTheLauncherRemovesWhatWasCopied) {
  // With no old launcher to put back, undoing means deleting: only game.txt may remain, and a
  // copied _launcher folder left behind would fail the comparison.
  fs::remove(target() / "Pallion.exe");
  fs::remove_all(target() / "_launcher");
  fs::remove(stage() / "Pallion.exe");
  expect_rolled_back();
}

}  // namespace
}  // namespace pallion
