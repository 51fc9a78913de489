// A file held open the way the game or an antivirus holds one on Windows
// (without sharing its deletion), at each step of an apply. POSIX systems
// let a rename or a deletion through whatever holds the file, so there these
// tests skip.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/apply.hpp"
#include "engine/recover.hpp"
#include "release_fixture.hpp"
#include "support/held_open_file.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using fixture::FileSet;

const FileSet OLD_RELEASE = {
    {"PLXClient.exe", "old client"},
    {"_internal/keep.dat", "unchanged"},
    {"_internal/old.dat", "dropped by the next release"},
};
const FileSet NEW_RELEASE = {
    {"PLXClient.exe", "new client"},
    {"_internal/keep.dat", "unchanged"},
    {"_internal/new.dat", "added by the next release"},
};

struct Installation : fixture::PendingApply {
  Installation() : PendingApply(OLD_RELEASE, NEW_RELEASE) {}

  std::optional<testbench::HeldOpenFile> held;

  fs::path journal() const { return updater->work / "transaction.json"; }

  // Holds `file` from the first step at which `when` is true; the apply goes
  // on without noticing.
  StepHook hold_when(fs::path file, std::function<bool()> when) {
    return [this, file = std::move(file), when = std::move(when)] {
      if (!held && when()) held.emplace(file);
    };
  }

  // The apply must fail with a failure that reads as "in use", which the
  // update run turns into asking the player to close the game.
  void run_expecting_in_use(const StepHook& hook = {}) {
    try {
      apply(*updater, update.release, update.changed, update.removed, update.stage, hook);
      ADD_FAILURE() << "the apply went through a file held open";
    } catch (const fs::filesystem_error& error) {
      EXPECT_TRUE(refused_while_in_use(error.code())) << error.what();
    }
  }
};

bool holding_works() {
  TempFolder temp;
  fixture::write_file_at(temp.path(), "probe", "probe");
  testbench::HeldOpenFile held(temp.path() / "probe");
  return held.held();
}

// Held before the apply begins: the first move that meets the file fails,
// and the apply undoes what it moved before it.
TEST(ApplyHeldOpen, AFileOfTheOldReleaseOrAStagedOne_UndoesTheApply) {
  if (!holding_works()) GTEST_SKIP() << "an open file never stops a rename here";
  const struct {
    const char* name;
    std::function<fs::path(const Installation&)> file;
  } cases[] = {
      {"a file that the release removes",
       [](const Installation& i) { return i.updater->root / "_internal" / "old.dat"; }},
      {"a staged file that an antivirus reads",
       [](const Installation& i) { return i.update.stage / "_internal" / "new.dat"; }},
  };
  for (const auto& held : cases) {
    SCOPED_TRACE(held.name);
    Installation install;
    install.held.emplace(held.file(install));
    ASSERT_TRUE(install.held->held());
    install.run_expecting_in_use();
    install.expect_as_before();
  }
}

// The game starts from the new client while the apply is undone: the
// recovery stops, keeps its journal, and the next one finishes.
TEST(ApplyHeldOpen, TheNewFileHeldDuringTheUndo_KeepsTheJournalForTheNextRecovery) {
  if (!holding_works()) GTEST_SKIP() << "an open file never stops a rename here";
  const struct {
    const char* name;
    std::string file;  // its new content is in place when the apply fails
  } cases[] = {
      {"a replaced file, whose backup cannot come back", "PLXClient.exe"},
      {"an added file, which cannot be deleted", "_internal/new.dat"},
  };
  for (const auto& held : cases) {
    SCOPED_TRACE(held.name);
    Installation install;
    const fs::path file = fixture::path_at(install.updater->root, held.file);
    auto in_place = [&] {
      return fs::exists(file) && fixture::read_file_at(file) == NEW_RELEASE.at(held.file);
    };
    const StepHook hold = install.hold_when(file, in_place);
    install.run_expecting_in_use([&] {
      hold();
      if (install.held) throw std::runtime_error("interrupted");
    });
    EXPECT_TRUE(fs::exists(install.journal()));

    install.held.reset();
    recover(*install.updater);
    install.expect_as_before();
  }
}

// An antivirus reads the old client's backup copy just as the apply has
// committed: the tidying fails the run, but nothing is undone, then or by
// the next run's recovery.
TEST(ApplyHeldOpen, ABackupCopyHeldDuringTheTidying_FailsTheRunButKeepsTheNewRelease) {
  if (!holding_works()) GTEST_SKIP() << "an open file never stops a deletion here";
  Installation install;
  const fs::path copy = install.updater->work / "backup-v2" / "PLXClient.exe";
  install.run_expecting_in_use(
      install.hold_when(copy, [&] { return !fs::exists(install.journal()) && fs::exists(copy); }));
  EXPECT_EQ(fixture::installed_files(*install.updater), NEW_RELEASE);
  EXPECT_EQ(Json::parse(*fixture::state_bytes(*install.updater))["version"], "v2");
  EXPECT_FALSE(fs::exists(install.journal()));

  install.held.reset();
  recover(*install.updater);
  EXPECT_EQ(fixture::installed_files(*install.updater), NEW_RELEASE);
  EXPECT_EQ(Json::parse(*fixture::state_bytes(*install.updater))["version"], "v2");
}

}  // namespace
}  // namespace pallion
