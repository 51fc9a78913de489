// The engine tests that only a POSIX system can run, as they are listed in
// a Windows test run: skipped, with the reason.
#include <gtest/gtest.h>

namespace {

constexpr const char* NO_FORK =
    "a child killed after each step needs fork and SIGKILL; on Windows the end-to-end "
    "tests kill the launcher under wine instead";

TEST(ApplyCrash, KilledAfterAnyStep_RecoveryGivesTheOldOrTheNewRelease) {
  GTEST_SKIP() << NO_FORK;
}

TEST(ApplyCrash, RecoveryKilledAfterAnyStep_IsFinishedByTheNextOne) {
  GTEST_SKIP() << NO_FORK;
}

TEST(ApplyCrash, KilledAtARandomMoment_RecoveryGivesTheOldOrTheNewRelease) {
  GTEST_SKIP() << NO_FORK;
}

constexpr const char* NO_EXT4_IMAGE =
    "the power is cut by shutting down an ext4 image, which only Linux mounts";

TEST(ApplyPowerCut, CutAtAnyStep_RecoveryGivesTheOldOrTheNewRelease) {
  GTEST_SKIP() << NO_EXT4_IMAGE;
}

TEST(ApplyPowerCut, RecoveryCutAtAnyStep_IsFinishedByTheNextOne) {
  GTEST_SKIP() << NO_EXT4_IMAGE;
}

TEST(FirstInstallPowerCut, CutAtAnyReport_TheNextRunInstallsTheReleaseWhole) {
  GTEST_SKIP() << NO_EXT4_IMAGE;
}

TEST(InstallLauncherPowerCut, CutAtAnyStep_TheNextStartHasTheOldOrTheNewLauncher) {
  GTEST_SKIP() << NO_EXT4_IMAGE;
}

TEST(InstallLauncherPowerCut, RepairCutAtAnyStep_IsFinishedByTheNextStart) {
  GTEST_SKIP() << NO_EXT4_IMAGE;
}

constexpr const char* NO_NTFS_IMAGE =
    "it mounts an NTFS image with lowntfs-3g and ends the apply in a forked child";

TEST(CaseInsensitiveApply, NamesThatChangeAsWindowsSeesThem_ApplyOrComeBackWhole) {
  GTEST_SKIP() << NO_NTFS_IMAGE;
}

TEST(CaseInsensitiveApply, WhereCaseIsKept_AnotherSpellingIsThePlayersFileAndRefuses) {
  GTEST_SKIP() << "Windows keeps no two names that differ in case alone";
}

TEST(InstallLauncher, RunsOnPosixOnly) {
  GTEST_SKIP() << "its fixture holds a file with a bind mount; on Windows the swap is tested "
                  "end to end, a Windows package updating itself under wine";
}

}  // namespace
