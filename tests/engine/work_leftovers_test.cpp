#include "engine/work_leftovers.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "release_fixture.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;

const std::string ARCHIVE_DIGEST(64, 'a');
const std::string OTHER_DIGEST(64, 'b');

struct Leftover {
  std::string name;
  bool folder;  // else a file
  bool stays;
};

// What a work folder may hold when release "1-1", whose archive's digest is
// ARCHIVE_DIGEST, begins staging.
const std::vector<Leftover> LEFTOVERS = {
    {"stage-1-0", true, false},  // an older version's half-filled stage
    {"stage-0-9", true, false},
    {"stage-1-1", true, true},                    // this release's own, resumed
    {"stage-1-1-hotfix", true, false},            // a version of which 1-1 is a prefix
    {"stage-1-0.txt", false, true},               // no folder that a run makes
    {OTHER_DIGEST + ".zip.part", false, false},   // an overtaken release's archive
    {ARCHIVE_DIGEST + ".zip.part", false, true},  // this release's archive, resumed
    {"launcher-" + OTHER_DIGEST + ".zip.part", false, true},
    {"launcher-0123456789abcdef", true, true},  // a staged launcher
    {OTHER_DIGEST + ".part", false, true},      // objects any release may share
    {OTHER_DIGEST + ".member.part", false, true},
    {"backup-1-0", true, true},
    {"installed.json", false, true},
    {"notes.zip.part", false, true},  // not named by a digest
    // nor is upper-case hex (of a digit no other name here holds: a volume
    // that ignores case takes "BBB…" for OTHER_DIGEST's own file)
    {std::string(64, 'C') + ".zip.part", false, true},
};

struct WorkFolder {
  TempFolder temp;
  Updater updater{temp.path() / "game", UpdaterOptions{.origin = "http://127.0.0.1/updates/"}};

  void make(const Leftover& leftover) {
    if (leftover.folder)
      fixture::write_file_at(updater.work / leftover.name / "_internal", "a.dat", "staged");
    else
      fixture::write_file_at(updater.work, leftover.name, "bytes");
  }
};

TEST(WorkLeftovers, OnlyOtherReleasesStagesAndArchivesGo) {
  WorkFolder folder;
  for (const Leftover& leftover : LEFTOVERS) folder.make(leftover);
  remove_other_releases_leftovers(folder.updater, "1-1",
                                  ReleaseArchive{.url = "", .bytes = 5, .sha256 = ARCHIVE_DIGEST});
  for (const Leftover& leftover : LEFTOVERS)
    EXPECT_EQ(fs::exists(folder.updater.work / leftover.name), leftover.stays) << leftover.name;
}

TEST(WorkLeftovers, WithoutAnArchiveEveryReleaseArchiveGoes) {
  WorkFolder folder;
  folder.make({ARCHIVE_DIGEST + ".zip.part", false, false});
  remove_other_releases_leftovers(folder.updater, "1-1", std::nullopt);
  EXPECT_FALSE(fs::exists(folder.updater.work / (ARCHIVE_DIGEST + ".zip.part")));
}

// A volume that ignores letter case gives the stage folder of "Beta-1" to a
// release named "beta-1"; it is this release's stage, not another's.
TEST(WorkLeftovers, AStageSpelledInOtherCaseIsThisReleases) {
  WorkFolder folder;
  folder.make({"stage-Beta-1", true, true});
  remove_other_releases_leftovers(folder.updater, "beta-1", std::nullopt);
  EXPECT_TRUE(fs::exists(folder.updater.work / "stage-Beta-1" / "_internal" / "a.dat"));
}

// A link named like a stage folder was not made by a run; what it points to
// is not the work folder's to delete.
TEST(WorkLeftovers, ALinkNamedLikeAStageIsLeftWithWhatItPointsTo) {
  WorkFolder folder;
  fixture::write_file_at(folder.temp.path() / "elsewhere", "keep.txt", "player's");
  fs::create_directories(folder.updater.work);
  std::error_code error;
  fs::create_directory_symlink(folder.temp.path() / "elsewhere", folder.updater.work / "stage-0-1",
                               error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  remove_other_releases_leftovers(folder.updater, "1-1", std::nullopt);
  EXPECT_TRUE(fs::exists(folder.temp.path() / "elsewhere" / "keep.txt"));
}

}  // namespace
}  // namespace pallion
