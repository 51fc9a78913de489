// The power cut at each step of an apply, and at each step of the recovery
// after one: the installation lies on an ext4 image that is shut down
// without flushing its journal at the chosen step, which drops whatever was
// not forced to storage, then mounted again as at the next boot. The next
// run's recovery must then give exactly the old release or the new one,
// with the player's own files untouched. A killed process keeps the page
// cache; only a cut like this shows what the apply's forced writes vouch
// for. Mounting needs root; the test skips without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/apply.hpp"
#include "engine/installed_state.hpp"
#include "engine/recover.hpp"
#include "release_fixture.hpp"
#include "support/disk_image.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using fixture::FileSet;
using fixture::with;
using testbench::DiskImage;
using testbench::FileSystem;

struct PowerCut {};

struct Scenario {
  const char* name;
  FileSet old_release, new_release, player_files;
  // Files of the old release that the player deleted before the update.
  std::vector<std::string> deleted = {};
};

const Scenario SCENARIOS[] = {
    {.name = "files changed, added and removed",
     .old_release = {{"PLXClient.exe", "old client"},
                     {"client.json", "{}"},
                     {"_internal/a.dat", "old a"},
                     {"_internal/sub/c.dat", "removed"},
                     {"duskwander/d.pak", "old d"}},
     .new_release = {{"PLXClient.exe", "new client"},
                     {"client.json", "{}"},
                     {"_internal/a.dat", "new a"},
                     {"_internal/fresh/e.dat", "added"},
                     {"duskwander/d.pak", "new d"}},
     .player_files = {{"_internal/user.cfg", "mine"}, {"duskwander/save/1.sav", "saved"}}},
    {.name = "a file becomes a folder",
     .old_release = {{"PLXClient.exe", "old client"}, {"duskwander/map", "a file"}},
     .new_release = {{"PLXClient.exe", "new client"},
                     {"duskwander/map/north.txt", "north"},
                     {"duskwander/map/deep/south.txt", "south"}},
     .player_files = {{"duskwander/save.sav", "saved"}}},
    {.name = "a folder becomes a file",
     .old_release = {{"PLXClient.exe", "old client"},
                     {"duskwander/map/north.txt", "north"},
                     {"duskwander/map/deep/south.txt", "south"}},
     .new_release = {{"PLXClient.exe", "new client"}, {"duskwander/map", "a file now"}},
     .player_files = {{"duskwander/save.sav", "saved"}}},
    {.name = "a file the player deleted becomes a folder",
     .old_release = {{"PLXClient.exe", "old client"}, {"duskwander/map", "a file"}},
     .new_release = {{"PLXClient.exe", "new client"}, {"duskwander/map/north.txt", "north"}},
     .player_files = {{"duskwander/save.sav", "saved"}},
     .deleted = {"duskwander/map"}},
};

// One ext4 image for a scenario, set up afresh for every cut: the old
// release installed with the player's files, the new one staged, all of it
// on storage.
struct CutInstallation {
  explicit CutInstallation(const Scenario& s) : scenario(s) {}

  void reset() {
    fs::remove_all(root());
    auto updater = fixture::local_updater(root());
    fixture::install_release(*updater, "v1", 1, scenario.old_release);
    for (const auto& [name, content] : scenario.player_files)
      fixture::write_file_at(root(), name, content);
    for (const std::string& name : scenario.deleted) fs::remove(fixture::path_at(root(), name));
    before = fixture::installed_files(*updater);
    state_before = fixture::state_bytes(*updater);
    update = fixture::prepare_update(*updater, "v2", 2, scenario.old_release, scenario.new_release);
    image.settle();
  }

  fs::path root() const { return image.root() / "game"; }

  // A hook that cuts the power at its `step`-th call; the work stops there.
  StepHook cut_at(int step) {
    return [this, step, calls = 0]() mutable {
      if (++calls < step) return;
      image.cut();
      throw PowerCut{};
    };
  }

  // Gives whether the apply ran to its end before the hook's step.
  bool apply_until(int step) {
    auto updater = fixture::local_updater(root());
    try {
      apply(*updater, update.release, update.changed, update.removed, update.stage, cut_at(step));
      return true;
    } catch (...) {
      image.remount();
      return false;
    }
  }

  bool recover_until(int step) {
    auto updater = fixture::local_updater(root());
    try {
      recover(*updater, cut_at(step));
      return true;
    } catch (...) {
      image.remount();
      return false;
    }
  }

  // After the next run's recovery: exactly the old release, or the new one
  // with a state file for it. Gives whether it was the new one.
  bool expect_old_or_new() const {
    auto updater = fixture::local_updater(root());
    recover(*updater);
    EXPECT_FALSE(fs::exists(updater->work / "transaction.json"));
    const FileSet files = fixture::installed_files(*updater);
    if (files == before) {
      EXPECT_EQ(fixture::state_bytes(*updater), state_before);
      return false;
    }
    EXPECT_EQ(files, with(scenario.new_release, scenario.player_files));
    EXPECT_EQ(read_state(*updater).version, "v2");
    EXPECT_EQ(read_state(*updater).files.size(), scenario.new_release.size());
    return true;
  }

  bool journal_left() const { return fs::exists(root() / ".kvx-update" / "transaction.json"); }

  const Scenario& scenario;
  TempFolder temp;
  DiskImage image{FileSystem::ext4, temp.path() / "ext4.img", temp.path() / "ext4", 16};
  FileSet before;
  std::optional<std::string> state_before;
  fixture::PreparedUpdate update;
};

TEST(ApplyPowerCut, CutAtAnyStep_RecoveryGivesTheOldOrTheNewRelease) {
  if (auto why = DiskImage::unavailable(FileSystem::ext4)) GTEST_SKIP() << *why;
  for (const Scenario& scenario : SCENARIOS) {
    CutInstallation install(scenario);
    int old_outcomes = 0, new_outcomes = 0;
    for (int step = 1;; ++step) {
      SCOPED_TRACE(std::string(scenario.name) + ": power cut at step " + std::to_string(step));
      install.reset();
      const bool finished = install.apply_until(step);
      (install.expect_old_or_new() ? new_outcomes : old_outcomes) += 1;
      if (finished || ::testing::Test::HasFailure()) break;
    }
    // The cuts before the new state file reached storage, and those after.
    EXPECT_GE(old_outcomes, 3) << scenario.name;
    EXPECT_GE(new_outcomes, 2) << scenario.name;
  }
}

TEST(ApplyPowerCut, RecoveryCutAtAnyStep_IsFinishedByTheNextOne) {
  if (auto why = DiskImage::unavailable(FileSystem::ext4)) GTEST_SKIP() << *why;
  for (const Scenario& scenario : SCENARIOS) {
    CutInstallation install(scenario);
    // The last step of the apply with its journal on disk: the new state
    // file is written, and the recovery has every move to undo.
    install.reset();
    std::vector<int> journaled;
    {
      auto updater = fixture::local_updater(install.root());
      int calls = 0;
      apply(*updater, install.update.release, install.update.changed, install.update.removed,
            install.update.stage, [&] {
              ++calls;
              if (install.journal_left()) journaled.push_back(calls);
            });
    }
    ASSERT_GE(journaled.size(), 2u) << scenario.name;
    int cut_recoveries = 0;
    for (int apply_step : {journaled[1], journaled.back()}) {
      for (int recover_step = 1;; ++recover_step) {
        SCOPED_TRACE(std::string(scenario.name) + ": power cut at apply step " +
                     std::to_string(apply_step) + ", then at recovery step " +
                     std::to_string(recover_step));
        install.reset();
        ASSERT_FALSE(install.apply_until(apply_step));
        ASSERT_TRUE(install.journal_left());
        const bool finished = install.recover_until(recover_step);
        EXPECT_FALSE(install.expect_old_or_new());
        if (finished || ::testing::Test::HasFailure()) break;
        ++cut_recoveries;
      }
    }
    EXPECT_GE(cut_recoveries, 2) << scenario.name;
  }
}

}  // namespace
}  // namespace pallion
