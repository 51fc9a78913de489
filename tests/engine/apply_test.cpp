#include "engine/apply.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/recover.hpp"
#include "engine/update_error.hpp"
#include "platform/file_times.hpp"
#include "release_fixture.hpp"
#include "support/digest.hpp"
#include "support/held_open_file.hpp"
#include "support/locked_folder.hpp"
#include "support/temp_folder.hpp"
#include "support/test_platform.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using fixture::FileSet;
using fixture::with;

// An installed release, a player's own files beside it, and the next release.
const FileSet OLD_RELEASE = {
    {"PLXClient.exe", "old client"},
    {"client.json", "{\"server_url\":\"x\"}"},
    {"_internal/gone.dat", "deleted by the player"},
    {"_internal/keep.dat", "unchanged"},
    {"_internal/old.dat", "dropped by the next release"},
};
const FileSet PLAYER_FILES = {
    {"_internal/user.cfg", "the player's settings"},
    {"duskwander/saves/one.sav", "a saved game"},
};
const FileSet NEW_RELEASE = {
    {"PLXClient.exe", "new client"},
    {"client.json", "{\"server_url\":\"x\"}"},
    {"_internal/keep.dat", "unchanged"},
    {"_internal/new/a\xC3\xA7\xC3\xA3o.dat", "a new file in a new folder"},
};

// The install folder before the update: the old release with its state
// file, the player's files, and one listed file the player deleted.
struct Installation : fixture::PendingApply {
  Installation()
      : PendingApply(OLD_RELEASE, NEW_RELEASE, [](const Updater& updater) {
          for (const auto& [name, content] : PLAYER_FILES)
            fixture::write_file_at(updater.root, name, content);
          fs::remove(updater.root / "_internal" / "gone.dat");
        }) {}

  void run(const StepHook& hook = {}) {
    apply(*updater, update.release, update.changed, update.removed, update.stage, hook);
  }
};

std::string digest_of(const FileSet& files, const std::string& name) {
  return sha256_hex(files.at(name));
}

TEST(Apply, SwapsTheReleaseIn_LeavingUnlistedFilesAlone) {
  Installation install;
  install.run();

  EXPECT_EQ(fixture::installed_files(*install.updater), with(NEW_RELEASE, PLAYER_FILES));
  const fs::path work = install.updater->work;
  EXPECT_FALSE(fs::exists(work / "transaction.json"));
  EXPECT_FALSE(fs::exists(work / "previous-installed.json"));
  EXPECT_TRUE(fs::is_directory(work / "backup-v2"));
  EXPECT_EQ(fixture::files_under(work / "backup-v2"), FileSet{});
  EXPECT_EQ(fixture::files_under(install.update.stage), FileSet{});
}

TEST(Apply, WritesTheStateFileCompactInManifestOrderWithNanosecondTimes) {
  Installation install;
  // A time with every nanosecond digit set shows that none is rounded away.
  const auto staged = install.update.stage / "PLXClient.exe";
  platform::set_modified_time_ns(staged, 1700000000123456789);
  install.run();

  const fs::path root = install.updater->root;
  auto entry = [&](const std::string& name, const std::string& file_name, std::int64_t mtime) {
    return "\"" + name + "\":{\"sha256\":\"" + digest_of(NEW_RELEASE, file_name) +
           "\",\"size\":" + std::to_string(NEW_RELEASE.at(file_name).size()) +
           ",\"mtime\":" + std::to_string(mtime) + "}";
  };
  auto mtime = [&](const fs::path& path) { return platform::modified_time_ns(path); };
  // To the file system's resolution: 1 ns on ext4, 100 ns on NTFS.
  const std::int64_t kept = mtime(root / "PLXClient.exe");
  EXPECT_LE(kept, 1700000000123456789);
  EXPECT_GT(kept, 1700000000123456789 - 100);
  const std::string accented = "_internal/new/a\xC3\xA7\xC3\xA3o.dat";
  const std::string expected =
      "{\"version\":\"v2\",\"sequence\":2,\"files\":{" +
      entry("PLXClient.exe", "PLXClient.exe", kept) + "," +
      entry("_internal/keep.dat", "_internal/keep.dat", mtime(root / "_internal/keep.dat")) + "," +
      entry("_internal/new/a\\u00e7\\u00e3o.dat", accented,
            mtime(install.updater->path(root, accented))) +
      "," + entry("client.json", "client.json", mtime(root / "client.json")) + "}}";
  EXPECT_EQ(fixture::state_bytes(*install.updater), expected);
}

TEST(Apply, WritesJournalAndPreviousStateBeforeTheFirstMove) {
  Installation install;
  std::string journal;
  std::optional<std::string> previous;
  FileSet files_at_journal;
  const fs::path work = install.updater->work;
  install.run([&] {
    if (!journal.empty() || !fs::exists(work / "transaction.json")) return;
    journal = fixture::read_file_at(work / "transaction.json");
    previous = fixture::read_file_at(work / "previous-installed.json");
    files_at_journal = fixture::installed_files(*install.updater);
  });

  // The removed names come first, so that their places are free before a
  // new file or folder needs them.
  const std::string expected =
      "{\"version\":\"v2\",\"stateExisted\":true,\"operations\":["
      "{\"path\":\"_internal/gone.dat\",\"existed\":false,\"sha256\":null},"
      "{\"path\":\"_internal/old.dat\",\"existed\":true,\"sha256\":null},"
      "{\"path\":\"PLXClient.exe\",\"existed\":true,\"sha256\":\"" +
      digest_of(NEW_RELEASE, "PLXClient.exe") +
      "\"},"
      "{\"path\":\"_internal/new/a\\u00e7\\u00e3o.dat\",\"existed\":false,\"sha256\":\"" +
      digest_of(NEW_RELEASE, "_internal/new/a\xC3\xA7\xC3\xA3o.dat") + "\"}]}";
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(previous, install.state_before);
  EXPECT_EQ(files_at_journal, install.before);
}

TEST(Apply, FirstInstallInterrupted_LeavesNoStateFile) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path() / "game");
  auto update = fixture::prepare_update(*updater, "v1", 1, {}, OLD_RELEASE);
  std::string journal;
  int moves = 0;
  const auto interrupt = [&] {
    if (journal.empty()) journal = fixture::read_file_at(updater->work / "transaction.json");
    if (++moves == 3) throw std::runtime_error("interrupted");
  };

  EXPECT_THROW(
      apply(*updater, update.release, update.changed, update.removed, update.stage, interrupt),
      std::runtime_error);
  EXPECT_TRUE(journal.starts_with("{\"version\":\"v1\",\"stateExisted\":false,")) << journal;
  EXPECT_EQ(fixture::installed_files(*updater), FileSet{});
  EXPECT_FALSE(fixture::state_bytes(*updater));
  EXPECT_FALSE(fs::exists(updater->work / "transaction.json"));
}

TEST(Apply, Cancelled_RestoresTheInstallationAndThrowsCancelled) {
  Installation install;
  int steps = 0;
  // The flag is raised once the first file has moved; the next entry sees it.
  EXPECT_THROW(install.run([&] {
    if (++steps == 3) install.updater->cancel->set();
  }),
               Cancelled);
  install.expect_as_before();
}

TEST(Apply, StagedFileMissing_RestoresTheInstallationAndRethrows) {
  Installation install;
  fs::remove(install.update.stage / "_internal" / "new" / fs::path(u8"ação.dat"));
  try {
    install.run();
    ADD_FAILURE() << "the apply succeeded without its staged file";
  } catch (const fs::filesystem_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
  install.expect_as_before();
}

TEST(Apply, RenameRefused_RestoresEveryFileAlreadySwapped) {
  Installation install;
  // old.dat is removed and PLXClient.exe swapped first; "_internal/new" then
  // refuses the new file, the last entry.
  fs::create_directories(install.updater->root / "_internal" / "new");
  install.before = fixture::installed_files(*install.updater);
  testbench::LockedFolder locked(install.updater->root / "_internal" / "new");
  if (!locked.locked()) GTEST_SKIP() << "no way to lock a folder here";
  try {
    install.run();
    ADD_FAILURE() << "the apply succeeded in a locked folder";
  } catch (const fs::filesystem_error& error) {
    EXPECT_TRUE(error.code() == std::errc::permission_denied ||
                error.code() == std::errc::operation_not_permitted)
        << error.what();
  }
  install.expect_as_before();
}

// The game running on Windows: the old client cannot move aside for the new
// one. The failure must read as "in use", which the update run turns into
// asking the player to close the game.
TEST(Apply, AFileHeldOpen_RestoresTheInstallationAndReadsAsInUse) {
  Installation install;
  testbench::HeldOpenFile held(install.updater->root / "PLXClient.exe");
  if (!held.held()) GTEST_SKIP() << "an open file never stops a rename here";
  try {
    install.run();
    ADD_FAILURE() << "the apply moved a file held open";
  } catch (const fs::filesystem_error& error) {
    EXPECT_TRUE(refused_while_in_use(error.code())) << error.what();
  }
  install.expect_as_before();
}

TEST(Apply, BadNameInTheRemovedList_FailsBeforeAnythingIsWritten) {
  Installation install;
  install.update.removed.push_back("_internal/../PLXClient.exe");
  try {
    install.run();
    ADD_FAILURE() << "the apply took a name outside the rules";
  } catch (const UpdateError& error) {
    EXPECT_STREQ(error.what(), "Caminho inválido na atualização.");
  }
  install.expect_as_before();
  EXPECT_FALSE(fs::exists(install.updater->work / "previous-installed.json"));
}

TEST(Apply, RecoveryFailure_TakesThePlaceOfTheFirstFailure) {
  Installation install;
  const fs::path created =
      install.updater->path(install.updater->root, "_internal/new/a\xC3\xA7\xC3\xA3o.dat");
  // Once the new file is in place, something rewrites it, and then the
  // apply fails: the recovery must not delete a file that is no longer its.
  const auto interrupt = [&] {
    if (!fs::exists(created)) return;
    fixture::write_file_at(created.parent_path(), "a\xC3\xA7\xC3\xA3o.dat", "rewritten");
    throw std::runtime_error("interrupted");
  };
  try {
    install.run(interrupt);
    ADD_FAILURE() << "the apply succeeded";
  } catch (const UpdateError& error) {
    EXPECT_STREQ(error.what(), CHANGED_DURING_RECOVERY);
  }
  EXPECT_TRUE(fs::exists(install.updater->work / "transaction.json"));
  EXPECT_EQ(fixture::read_file_at(created), "rewritten");
}

TEST(Apply, StaleBackupOfAFinishedApply_IsNeverPutBack) {
  Installation install;
  // An earlier apply of v2 finished but was cut short while tidying: its
  // copy of client.json is still in the backup folder.
  fixture::write_file_at(install.updater->work / "backup-v2", "client.json", "stale copy");
  install.update.changed.push_back(install.update.release.rows.back());
  ASSERT_EQ(install.update.changed.back().get().path, "client.json");
  fixture::write_file_at(install.update.stage, "client.json", NEW_RELEASE.at("client.json"));
  int steps = 0;
  EXPECT_THROW(install.run([&] {
    if (++steps == 3) throw std::runtime_error("interrupted");
  }),
               std::runtime_error);
  install.expect_as_before();
}

// A finished apply that made a folder of a file, cut short while tidying,
// leaves the old file's copy where a later apply of the same version (a
// repair) backs up a file below that folder.
TEST(Apply, StaleBackupWhereTheNewApplyNeedsAFolder_IsCleared) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path() / "game");
  const FileSet v1 = {{"PLXClient.exe", "client"}, {"duskwander/map", "a file"}};
  const FileSet v2 = {{"PLXClient.exe", "client"}, {"duskwander/map/north.txt", "north"}};
  fixture::install_release(*updater, "v1", 1, v1);
  const auto update = fixture::prepare_update(*updater, "v2", 2, v1, v2);
  const fs::path journal = updater->work / "transaction.json";
  bool journaled = false;
  EXPECT_THROW(apply(*updater, update.release, update.changed, update.removed, update.stage,
                     [&] {
                       journaled |= fs::exists(journal);
                       if (journaled && !fs::exists(journal)) throw std::runtime_error("cut");
                     }),
               std::runtime_error);
  ASSERT_EQ(fixture::files_under(updater->work / "backup-v2"),
            (FileSet{{"duskwander/map", "a file"}}));

  fixture::write_file_at(updater->root, "duskwander/map/north.txt", "NORTH");
  const auto repair = fixture::prepare_update(*updater, "v2", 2, {}, v2);
  RowRefs corrupted;
  for (const ReleaseRow& row : repair.release.rows)
    if (row.path == "duskwander/map/north.txt") corrupted.push_back(row);
  apply(*updater, repair.release, corrupted, {}, repair.stage);
  EXPECT_EQ(fixture::installed_files(*updater), v2);
  EXPECT_EQ(fixture::files_under(updater->work / "backup-v2"), FileSet{});
}

TEST(Apply, UnfinishedJournal_IsUndoneBeforeTheNewApplyBegins) {
  Installation install;
  const fs::path work = install.updater->work;
  // Leave on disk what a process killed after its first move leaves: the
  // journal, the old client in the backup folder, the new one in place.
  std::string journal;
  int steps = 0;
  EXPECT_THROW(install.run([&] {
    if (++steps == 3) {
      journal = fixture::read_file_at(work / "transaction.json");
      throw std::runtime_error("interrupted");
    }
  }),
               std::runtime_error);
  fixture::write_file_at(work, "transaction.json", journal);
  fixture::write_file_at(work / "backup-v2", "PLXClient.exe", OLD_RELEASE.at("PLXClient.exe"));
  fixture::write_file_at(install.updater->root, "PLXClient.exe", NEW_RELEASE.at("PLXClient.exe"));

  // A new apply that fails in turn must still come back to the old client:
  // the backup of the unfinished apply is its only copy.
  steps = 0;
  EXPECT_THROW(install.run([&] {
    if (++steps == 6) throw std::runtime_error("interrupted again");
  }),
               std::runtime_error);
  install.expect_as_before();
}

TEST(Apply, NothingChanged_RemovesDroppedNamesAndWritesTheState) {
  Installation install;
  FileSet smaller = OLD_RELEASE;
  smaller.erase("_internal/old.dat");
  smaller.erase("_internal/gone.dat");
  const auto update = fixture::prepare_update(*install.updater, "v1b", 1, OLD_RELEASE, smaller);
  ASSERT_TRUE(update.changed.empty());
  apply(*install.updater, update.release, update.changed, update.removed, update.stage);

  EXPECT_EQ(fixture::installed_files(*install.updater), with(smaller, PLAYER_FILES));
  const Json state = Json::parse(*fixture::state_bytes(*install.updater));
  EXPECT_EQ(state["version"], "v1b");
  EXPECT_EQ(state["files"].size(), smaller.size());
}

// A name that is a file in one release and a folder in the next, or the
// other way round, with the player's own files beside it or inside it.
struct ShapeChange {
  const char* name;
  FileSet old_release, new_release, player_files;
  // Empty when the apply must succeed; else the blocking name that the
  // refusal must give, with nothing changed.
  std::string blocked_by = {};
};

const ShapeChange SHAPE_CHANGES[] = {
    {.name = "a file becomes a folder",
     .old_release = {{"PLXClient.exe", "client"}, {"duskwander/map", "a file"}},
     .new_release = {{"PLXClient.exe", "client"},
                     {"duskwander/map/north.txt", "north"},
                     {"duskwander/map/deep/south.txt", "south"}},
     .player_files = {{"duskwander/mine.sav", "saved"}}},
    {.name = "a folder becomes a file",
     .old_release = {{"PLXClient.exe", "client"},
                     {"duskwander/map/north.txt", "north"},
                     {"duskwander/map/deep/south.txt", "south"}},
     .new_release = {{"PLXClient.exe", "client"}, {"duskwander/map", "a file now"}},
     .player_files = {{"duskwander/mine.sav", "saved"}}},
    {.name = "a folder with the player's file in it becomes a file",
     .old_release = {{"PLXClient.exe", "client"}, {"duskwander/map/north.txt", "north"}},
     .new_release = {{"PLXClient.exe", "new client"}, {"duskwander/map", "a file now"}},
     .player_files = {{"duskwander/map/deep/notes.txt", "the player's"}},
     .blocked_by = "duskwander/map/deep/notes.txt"},
    {.name = "the player's file where the new folder goes",
     .old_release = {{"PLXClient.exe", "client"}},
     .new_release = {{"PLXClient.exe", "new client"}, {"duskwander/map/north.txt", "north"}},
     .player_files = {{"duskwander/map", "the player's"}},
     .blocked_by = "duskwander/map"},
};

TEST(Apply, FileAndFolderChangeShape_AppliesOrRefusesLosingNothing) {
  for (const ShapeChange& change : SHAPE_CHANGES) {
    SCOPED_TRACE(change.name);
    TempFolder temp;
    auto updater = fixture::local_updater(temp.path() / "game");
    fixture::install_release(*updater, "v1", 1, change.old_release);
    for (const auto& [name, content] : change.player_files)
      fixture::write_file_at(updater->root, name, content);
    const FileSet before = fixture::installed_files(*updater);
    const auto state_before = fixture::state_bytes(*updater);
    const auto update =
        fixture::prepare_update(*updater, "v2", 2, change.old_release, change.new_release);
    if (change.blocked_by.empty()) {
      apply(*updater, update.release, update.changed, update.removed, update.stage);
      EXPECT_EQ(fixture::installed_files(*updater), with(change.new_release, change.player_files));
      EXPECT_EQ(Json::parse(*fixture::state_bytes(*updater))["version"], "v2");
      continue;
    }
    try {
      apply(*updater, update.release, update.changed, update.removed, update.stage);
      ADD_FAILURE() << "the apply replaced a file that is not the release's";
    } catch (const UpdateError& error) {
      EXPECT_EQ(std::string(error.what()), fixture::blocked_refusal(change.blocked_by));
    }
    EXPECT_EQ(fixture::installed_files(*updater), before);
    EXPECT_EQ(fixture::state_bytes(*updater), state_before);
    EXPECT_FALSE(fs::exists(updater->work / "transaction.json"));
  }
}

// The player had deleted a file that the next release makes a folder of:
// its removal finds nothing, and the folder that the new file's move makes
// stands at that name when the apply fails. The recovery must take that
// empty folder for no one's data, not for a file that appeared since.
TEST(Apply, FailsAfterMakingAFolderWhereADeletedFileWas_RecoversToTheOldRelease) {
  TempFolder temp;
  auto updater = fixture::local_updater(temp.path() / "game");
  const FileSet v1 = {{"PLXClient.exe", "client"}, {"duskwander/map", "a file"}};
  const FileSet v2 = {{"PLXClient.exe", "new client"}, {"duskwander/map/north.txt", "north"}};
  fixture::install_release(*updater, "v1", 1, v1);
  fs::remove(updater->root / "duskwander" / "map");
  const FileSet before = fixture::installed_files(*updater);
  const auto state_before = fixture::state_bytes(*updater);
  const auto update = fixture::prepare_update(*updater, "v2", 2, v1, v2);
  const fs::path made = updater->root / "duskwander" / "map" / "north.txt";
  try {
    apply(*updater, update.release, update.changed, update.removed, update.stage, [&] {
      if (fs::exists(made)) throw std::runtime_error("interrupted");
    });
    ADD_FAILURE() << "the apply was not interrupted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "interrupted");
  }
  EXPECT_EQ(fixture::installed_files(*updater), before);
  EXPECT_EQ(fixture::state_bytes(*updater), state_before);
  EXPECT_FALSE(fs::exists(updater->work / "transaction.json"));

  // The next run applies the release over the folder left behind.
  const auto again = fixture::prepare_update(*updater, "v2", 2, v1, v2);
  apply(*updater, again.release, again.changed, again.removed, again.stage);
  EXPECT_EQ(fixture::installed_files(*updater), v2);
}

}  // namespace
}  // namespace pallion
