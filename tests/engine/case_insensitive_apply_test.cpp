// Releases that change names in ways that only a file system that ignores
// letter case shows, taken through the update run's own steps (the scan,
// the removed names, the case renames, the apply) on a real NTFS volume
// mounted as Windows reads it (lowntfs-3g with "ignore_case"). The apply is
// ended at each of its steps in turn, as a killed process ends it, and the
// next run's recovery must give back the old release as the game sees it,
// or, once the apply had come through, the new one with every name spelled
// as the release spells it. Mounting needs root; the test skips without it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "child_process_steps.hpp"
#include "engine/apply.hpp"
#include "engine/installed_state.hpp"
#include "engine/recover.hpp"
#include "engine/update_error.hpp"
#include "engine/update_scan.hpp"
#include "release_fixture.hpp"
#include "support/disk_image.hpp"
#include "support/temp_folder.hpp"
#include "support/unicode_text.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using fixture::FileSet;
using fixture::finished;
using fixture::stopped;
using fixture::with;
using testbench::DiskImage;
using testbench::FileSystem;

// What the update run hands to the apply, found by its own scan of the
// installation against `files`, with every changed row staged.
struct LocalUpdate {
  Release release;
  RowRefs changed;
  std::vector<std::string> removed;
  fs::path stage;
};

LocalUpdate scan_and_stage(Updater& updater, const std::string& version, int sequence,
                           const FileSet& files) {
  LocalUpdate update{.release = read_release(fixture::manifest_of(version, sequence, files)),
                     .stage = updater.work / ("stage-" + version)};
  const InstalledState state = read_state(updater);
  update.changed = changed_rows(updater, update.release, state, false);
  update.removed = removed_names(update.release.rows, state);
  add_case_renamed_rows(updater, update.release, update.removed, update.changed);
  for (const ReleaseRow& row : update.changed)
    fixture::write_file_at(update.stage, row.path, files.at(row.path));
  return update;
}

void apply_update(const Updater& updater, const LocalUpdate& update, const StepHook& hook = {}) {
  apply(updater, update.release, update.changed, update.removed, update.stage, hook);
}

// The files as a program on Windows finds them: by their names in any case.
// Two files that only case folding makes one name stay two.
std::multimap<std::string, std::string> as_found(const FileSet& files) {
  std::multimap<std::string, std::string> found;
  for (const auto& [name, content] : files) found.emplace(casefold(name), content);
  return found;
}

struct NameChange {
  const char* name;
  FileSet before, after;
};

const NameChange NAME_CHANGES[] = {
    {"a file's name changes only in letter case",
     {{"PLXClient.exe", "client"}, {"duskwander/Mapa.txt", "map"}},
     {{"PLXClient.exe", "client"}, {"duskwander/mapa.txt", "map"}}},
    {"a file's name changes in letter case and its content too",
     {{"PLXClient.exe", "client"}, {"duskwander/Porto.txt", "harbour"}},
     {{"PLXClient.exe", "client"}, {"duskwander/porto.txt", "harbour, rewritten"}}},
    {"a file becomes a folder of another letter case",
     {{"PLXClient.exe", "client"}, {"duskwander/Cidade", "a file"}},
     {{"PLXClient.exe", "client"},
      {"duskwander/cidade/norte.txt", "north"},
      {"duskwander/cidade/sul/cais.txt", "quay"}}},
    {"a folder becomes a file of another letter case",
     {{"PLXClient.exe", "client"},
      {"duskwander/Porto/cais.txt", "quay"},
      {"duskwander/Porto/velho/farol.txt", "lighthouse"}},
     {{"PLXClient.exe", "client"}, {"duskwander/porto", "a file now"}}},
    // Names that full case folding or a normalization makes equal, but
    // that Windows keeps as two files: the old one goes, the new one comes.
    {"a sharp s becomes ss",
     {{"PLXClient.exe", "client"}, {"duskwander/Gro\xC3\x9F.txt", "large"}},
     {{"PLXClient.exe", "client"}, {"duskwander/gross.txt", "large"}}},
    {"a composed letter becomes a decomposed one",
     {{"PLXClient.exe", "client"}, {"duskwander/caf\xC3\xA9.txt", "coffee"}},
     {{"PLXClient.exe", "client"}, {"duskwander/cafe\xCC\x81.txt", "coffee"}}},
};

const FileSet PLAYER_FILES = {{"duskwander/save.sav", "the player's"}};

TEST(CaseInsensitiveApply, NamesThatChangeAsWindowsSeesThem_ApplyOrComeBackWhole) {
  if (auto why = DiskImage::unavailable(FileSystem::ntfs)) GTEST_SKIP() << *why;
  for (const NameChange& change : NAME_CHANGES) {
    int old_outcomes = 0;
    for (int step = 1;; ++step) {
      SCOPED_TRACE(std::string(change.name) + ": apply ended at step " + std::to_string(step));
      TempFolder temp;
      DiskImage volume(FileSystem::ntfs, temp.path() / "ntfs.img", temp.path() / "ntfs", 16);
      auto updater = fixture::local_updater(volume.root() / "game");
      apply_update(*updater, scan_and_stage(*updater, "v1", 1, change.before));
      for (const auto& [name, content] : PLAYER_FILES)
        fixture::write_file_at(updater->root, name, content);
      const auto state_before = fixture::state_bytes(*updater);

      const LocalUpdate update = scan_and_stage(*updater, "v2", 2, change.after);
      const int status =
          fixture::in_child([&] { apply_update(*updater, update, fixture::stop_at(step)); });
      ASSERT_TRUE(stopped(status) || finished(status)) << "status " << status;
      recover(*updater);
      EXPECT_FALSE(fs::exists(updater->work / "transaction.json"));
      if (read_state(*updater).version == "v1") {
        ASSERT_FALSE(finished(status));
        EXPECT_EQ(as_found(fixture::installed_files(*updater)),
                  as_found(with(change.before, PLAYER_FILES)));
        EXPECT_EQ(fixture::state_bytes(*updater), state_before);
        ++old_outcomes;
        continue;
      }
      // The apply had come through (only its tidying may have been cut):
      // nothing is left for a later run to do, and every name is spelled
      // as the release spells it.
      const LocalUpdate later = scan_and_stage(*updater, "v2", 2, change.after);
      EXPECT_TRUE(later.changed.empty());
      EXPECT_TRUE(later.removed.empty());
      volume.remount(false);
      EXPECT_EQ(fixture::installed_files(*updater), with(change.after, PLAYER_FILES));
      if (finished(status)) break;
    }
    // Every move is a step: an apply ended after its journal and before its
    // new state has moved something.
    EXPECT_GE(old_outcomes, 3) << change.name;
  }
}

// Where case is kept (the test's own folder on Linux), a name in another
// case is another file: the player's file there still refuses the apply.
TEST(CaseInsensitiveApply, WhereCaseIsKept_AnotherSpellingIsThePlayersFileAndRefuses) {
  struct Refusal {
    const char* name;
    FileSet before, after, player_files;
    std::string blocked_by;
  };
  const Refusal refusals[] = {
      {"the player's file where the new folder goes",
       {{"PLXClient.exe", "client"}, {"duskwander/Cidade", "a file"}},
       {{"PLXClient.exe", "client"}, {"duskwander/cidade/norte.txt", "north"}},
       {{"duskwander/cidade", "the player's"}},
       "duskwander/cidade"},
      {"the player's file in the folder where the new file goes",
       {{"PLXClient.exe", "client"}, {"duskwander/Porto/cais.txt", "quay"}},
       {{"PLXClient.exe", "client"}, {"duskwander/porto", "a file now"}},
       {{"duskwander/porto/cais.txt", "the player's"}},
       "duskwander/porto/cais.txt"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    TempFolder temp;
    auto updater = fixture::local_updater(temp.path() / "game");
    apply_update(*updater, scan_and_stage(*updater, "v1", 1, refusal.before));
    for (const auto& [name, content] : refusal.player_files)
      fixture::write_file_at(updater->root, name, content);
    const FileSet before = fixture::installed_files(*updater);
    if (before != with(refusal.before, refusal.player_files))
      GTEST_SKIP() << "case is ignored here";
    const auto state_before = fixture::state_bytes(*updater);
    try {
      apply_update(*updater, scan_and_stage(*updater, "v2", 2, refusal.after));
      ADD_FAILURE() << "the apply replaced the player's file";
    } catch (const UpdateError& error) {
      EXPECT_EQ(std::string(error.what()), fixture::blocked_refusal(refusal.blocked_by));
    }
    EXPECT_EQ(fixture::installed_files(*updater), before);
    EXPECT_EQ(fixture::state_bytes(*updater), state_before);
  }
}

}  // namespace
}  // namespace pallion
