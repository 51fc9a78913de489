#include "launcher/legacy_install.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/install_lock.hpp"
#include "platform/volume_identity.hpp"
#include "support/environment.hpp"
#include "support/locked_folder.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_platform.hpp"

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;
using testbench::read_file_text;
using testbench::write_file_bytes;

// An older installation L (with every name that moves, a file no current
// layout knows, and a recorded state) and an install folder F.
class LegacyInstall : public testing::Test {
 protected:
  // Only L is made here. F does not exist until a test or the adoption creates it, so a test that
  // needs files in F writes them first.
  void SetUp() override { make_legacy(legacy()); }

  fs::path legacy() const { return dir.path() / "appdata" / "OrvandelKorvane" / "Game"; }
  fs::path folder() const { return dir.path() / "install"; }

  // Takes the folder as a parameter, and is static, because some tests build L at another place,
  // such as a second volume or a path from a case table.
  static void make_legacy(const fs::path& l) {
    write_file_bytes(l / "PLXClient.exe", "old client");
    write_file_bytes(l / "client.json", "{\"old\":true}");
    write_file_bytes(l / "LEIA-ME.txt", "leia-me");
    write_file_bytes(l / "_internal" / "data.bin", "data");
    write_file_bytes(l / "duskwander" / "map.txt", "map");
    write_file_bytes(l / "stray.log", "not part of the layout");
    // This file is the recorded state that makes L an installation worth taking; without it the
    // adoption returns false.
    write_file_bytes(l / ".kvx-update" / "installed.json", "{\"version\":\"1-0\"}");
    write_file_bytes(l / ".kvx-update" / "previous-installed.json", "{\"version\":\"0-9\"}");
  }

  // A hard link beside the installation: it names the same file as long as
  // the file is only ever renamed, so it shows that nothing was copied.
  fs::path keep_identity_of(const fs::path& file) {
    // The link lies in dir, outside both L and F, so it outlives the removal of L and can still be
    // compared afterwards.
    fs::path link = dir.path() / "identity";
    fs::create_hard_link(file, link);
    return link;
  }

  TempFolder dir;
};

TEST_F(LegacyInstall, SameVolumeMovesEveryNameByRenameAndRemovesTheRest) {
  fs::path identity = keep_identity_of(legacy() / "_internal" / "data.bin");
  EXPECT_TRUE(adopt_legacy_install(folder(), legacy()));
  // These are the files from make_legacy except stray.log. Names with a slash check that a folder
  // arrived with its content.
  for (const char* name :
       {"PLXClient.exe", "client.json", "LEIA-ME.txt", "_internal/data.bin", "duskwander/map.txt",
        ".kvx-update/installed.json", ".kvx-update/previous-installed.json"})
    EXPECT_TRUE(fs::is_regular_file(folder() / name)) << name;
  // True only when both paths lead to the same file on disk. A copy would have equal bytes but be
  // another file, and fail here.
  EXPECT_TRUE(fs::equivalent(identity, folder() / "_internal" / "data.bin"));
  // The unknown file is neither carried over nor a reason to keep L: it goes when L is deleted.
  EXPECT_FALSE(fs::exists(folder() / "stray.log"));
  EXPECT_FALSE(fs::exists(legacy()));
  // The cleanup stops at L itself and leaves its parent folder standing.
  EXPECT_TRUE(fs::is_directory(legacy().parent_path()));
}

TEST_F(LegacyInstall, KeepsWhatTheInstallFolderAlreadyHas) {
  // F has a client.json of its own but no PLXClient.exe, so the adoption still goes ahead and must
  // not overwrite this file with L's.
  write_file_bytes(folder() / "client.json", "{\"mine\":true}");
  write_file_bytes(folder() / ".kvx-update" / "objects" / "part", "partial download");
  EXPECT_TRUE(adopt_legacy_install(folder(), legacy()));
  EXPECT_EQ(read_file_text(folder() / "client.json"), "{\"mine\":true}");
  EXPECT_TRUE(fs::is_regular_file(folder() / ".kvx-update" / "installed.json"));
  // The work folder is the exception to keeping what F has: L's work folder takes its place, so
  // the partial download is gone while installed.json has arrived.
  EXPECT_FALSE(fs::exists(folder() / ".kvx-update" / "objects"));
  EXPECT_FALSE(fs::exists(legacy()));
}

TEST_F(LegacyInstall, NothingHappensWithoutAnOlderInstallationToTake) {
  struct Case {
    const char* name;
    // Changes one thing in the freshly built folders, so that a refusal can be put down to that
    // change alone.
    std::function<void(const fs::path& folder, const fs::path& legacy)> arrange;
  };
  const Case cases[] = {
      {"no recorded state in L",
       [](const fs::path&, const fs::path& l) {
         // The older client is still there; only the record is missing, and that alone is enough
         // to refuse.
         fs::remove(l / ".kvx-update" / "installed.json");
       }},
      {"F already holds the client",
       [](const fs::path& f, const fs::path&) {
         write_file_bytes(f / "PLXClient.exe", "new client");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are rebuilt for each case, so nothing the previous one arranged can decide the
    // next.
    fs::remove_all(folder());
    fs::remove_all(legacy());
    make_legacy(legacy());
    c.arrange(folder(), legacy());
    EXPECT_FALSE(adopt_legacy_install(folder(), legacy()));
    EXPECT_TRUE(fs::is_regular_file(legacy() / "PLXClient.exe"));
    // Checks a name that neither case puts into F, so finding it would mean that a move had begun.
    EXPECT_FALSE(fs::exists(folder() / "_internal"));
  }
}

TEST_F(LegacyInstall, TheSameFolderUnderAnotherSpellingIsNeverTouched) {
  fs::path spelling = dir.path() / "link";
  // The link and L are different paths to one folder, so comparing the path texts would not notice
  // it. Moving and then cleaning up would delete the only copy of the game.
  if (!testbench::make_directory_symlink(legacy(), spelling))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_FALSE(adopt_legacy_install(spelling, legacy()));
  // Seen through the link, F has a client and a recorded state, and L has its work folder. The
  // usual conditions for removal hold, and only the identity of the two folders prevents it.
  remove_legacy_install(spelling, legacy());
  EXPECT_TRUE(fs::is_regular_file(legacy() / "PLXClient.exe"));
  EXPECT_TRUE(fs::is_regular_file(legacy() / ".kvx-update" / "installed.json"));
}

// A folder that cannot be moved to another folder makes that one move fail
// for real.
TEST_F(LegacyInstall, AFailedMovePutsEveryMovedNameBack) {
  testbench::LockedFolder locked(legacy() / "_internal");
  // Without a working lock the move would succeed and the test would say nothing, so it is
  // skipped.
  if (!locked.locked()) GTEST_SKIP() << "no way to lock a folder here";
  EXPECT_FALSE(adopt_legacy_install(folder(), legacy()));
  // The names that could be moved before the failure must be back in L, and the locked folder must
  // still hold its data.
  for (const char* name : {"PLXClient.exe", "client.json", "LEIA-ME.txt", "_internal/data.bin",
                           ".kvx-update/installed.json"})
    EXPECT_TRUE(fs::is_regular_file(legacy() / name)) << name;
  for (const char* name : {"PLXClient.exe", "client.json", "LEIA-ME.txt", "_internal"})
    EXPECT_FALSE(fs::exists(folder() / name)) << name;
}

// F's work folder keeps its lock file, taken for the move; what it held
// besides, partial downloads only, is gone.
TEST_F(LegacyInstall, AFailedMoveOfTheWorkFolderLeavesFWithoutItsPartialDownloads) {
  write_file_bytes(folder() / ".kvx-update" / "part", "partial download");
  // The lock file is there already, so that the adoption can take the lock
  // in a folder that cannot change.
  write_file_bytes(legacy() / ".kvx-update" / "running.lock", "0");
  // Here the work folder is the one that cannot move, so the other names have to come back from F
  // when it fails.
  testbench::LockedFolder locked(legacy() / ".kvx-update");
  if (!locked.locked()) GTEST_SKIP() << "no way to lock a folder here";
  EXPECT_FALSE(adopt_legacy_install(folder(), legacy()));
  for (const char* name :
       {"PLXClient.exe", "client.json", "_internal/data.bin", "duskwander/map.txt",
        ".kvx-update/installed.json", ".kvx-update/previous-installed.json"})
    EXPECT_TRUE(fs::is_regular_file(legacy() / name)) << name;
  // The old records must not be left in F either, where they would describe a game that F does not
  // have.
  for (const char* name : {".kvx-update/part", ".kvx-update/installed.json",
                           ".kvx-update/previous-installed.json", "PLXClient.exe"})
    EXPECT_FALSE(fs::exists(folder() / name)) << name;
}

// An adoption cut after any of its renames (the process killed, the power
// gone) and the next start, whose update installs afresh where no state
// came across and whose cleanup then deletes what is left of L: every file
// of the older installation is still in F or in L, none lost with L.
TEST_F(LegacyInstall, AnAdoptionCutAfterAnyMoveLosesNoFileOfTheOlderInstallation) {
  struct Cut {};
  const std::map<std::string, std::string> older = {
      {"PLXClient.exe", "old client"},
      {"client.json", "{\"old\":true}"},
      {"LEIA-ME.txt", "leia-me"},
      {"_internal/data.bin", "data"},
      {"duskwander/map.txt", "map"},
      {"duskwander/saves/mine.sav", "the player's"},
      {".kvx-update/installed.json", "{\"version\":\"1-0\"}"}};
  for (int cut_after = 1;; ++cut_after) {
    SCOPED_TRACE("cut after move " + std::to_string(cut_after));
    fs::remove_all(dir.path());
    for (const auto& [name, content] : older) write_file_bytes(legacy() / name, content);
    int moves = 0;
    try {
      adopt_legacy_install(folder(), legacy(), [&] {
        if (++moves == cut_after) throw Cut{};
      });
      break;  // no move left to cut after
    } catch (const Cut&) {
    }
    adopt_legacy_install(folder(), legacy());
    if (!fs::exists(folder() / ".kvx-update" / "installed.json"))
      write_file_bytes(folder() / ".kvx-update" / "installed.json", "{\"version\":\"2-0\"}");
    remove_legacy_install(folder(), legacy());
    for (const auto& [name, content] : older) {
      if (name.starts_with(".kvx-update")) continue;
      const bool kept =
          (fs::exists(folder() / name) && read_file_text(folder() / name) == content) ||
          (fs::exists(legacy() / name) && read_file_text(legacy() / name) == content);
      EXPECT_TRUE(kept) << name << " was lost";
    }
  }
}

// The launcher unpacked into a subfolder of the older game, or the older
// game below the new install folder: a move would put a folder into itself,
// and a removal would delete the other folder with it.
TEST_F(LegacyInstall, FoldersInsideEachOtherAreNeverTouched) {
  struct Case {
    const char* name;
    // The two paths differ per case and replace the fixture's folder() and legacy() in this test.
    fs::path folder, legacy;
  };
  const fs::path appdata = dir.path() / "appdata";
  const Case cases[] = {
      {"the install folder inside the older one", appdata / "OrvandelKorvane" / "Game" / "Novo",
       appdata / "OrvandelKorvane" / "Game"},
      {"the install folder among the older game's files",
       appdata / "OrvandelKorvane" / "Game" / "_internal" / "launcher",
       appdata / "OrvandelKorvane" / "Game"},
      {"the older game inside the install folder", appdata / "OrvandelKorvane",
       appdata / "OrvandelKorvane" / "Game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One tree holds both folders in each case, so deleting appdata resets the two together.
    fs::remove_all(appdata);
    make_legacy(c.legacy);
    // Creates F as well, inside or around L, with a file whose loss would show that F was deleted
    // along with L.
    write_file_bytes(c.folder / "Pallion.exe", "the running launcher");
    EXPECT_FALSE(adopt_legacy_install(c.folder, c.legacy));
    EXPECT_TRUE(fs::is_regular_file(c.legacy / "PLXClient.exe"));
    EXPECT_TRUE(fs::is_regular_file(c.legacy / "_internal" / "data.bin"));
    // A game installed afresh in F is complete, and still the cleanup
    // deletes neither folder.
    write_file_bytes(c.folder / "PLXClient.exe", "fresh client");
    // Together with the client this meets what the removal asks of F, so only the nesting is left
    // to stop it.
    write_file_bytes(c.folder / ".kvx-update" / "installed.json", "{}");
    remove_legacy_install(c.folder, c.legacy);
    // In the first two cases F lies inside L, so deleting L would take these files too.
    EXPECT_EQ(read_file_text(c.folder / "Pallion.exe"), "the running launcher");
    EXPECT_EQ(read_file_text(c.folder / "PLXClient.exe"), "fresh client");
    EXPECT_TRUE(fs::is_regular_file(c.legacy / ".kvx-update" / "installed.json"));
  }
}

TEST_F(LegacyInstall, AnotherLauncherAtWorkInEitherFolderStopsTheAdoption) {
  // The adoption needs the lock of both folders, so holding either one must stop it before
  // anything changes.
  for (bool in_legacy : {false, true}) {
    SCOPED_TRACE(in_legacy ? "in the older folder" : "in the install folder");
    // L is not rebuilt between the rounds, because a refused adoption must leave it whole; the
    // checks at the end of each round confirm that.
    fs::remove_all(folder());
    write_file_bytes(folder() / ".kvx-update" / "part", "partial download");
    // Lives until the end of the round, so it covers the adoption and is gone before the next
    // round deletes F.
    InstallLock at_work((in_legacy ? legacy() : folder()) / ".kvx-update" / "running.lock");
    EXPECT_FALSE(adopt_legacy_install(folder(), legacy()));
    // A refusal must come before F's work folder is cleared, since the other launcher may be using
    // that download.
    EXPECT_EQ(read_file_text(folder() / ".kvx-update" / "part"), "partial download");
    EXPECT_TRUE(fs::is_regular_file(legacy() / "PLXClient.exe"));
    EXPECT_TRUE(fs::is_regular_file(legacy() / ".kvx-update" / "installed.json"));
  }
}

// A work folder that is a link names another folder's work folder: the
// adoption would clear that one, or take its recorded state, as the update
// run refuses to.
TEST_F(LegacyInstall, ARedirectedWorkFolderOnEitherSideStopsTheAdoption) {
  const fs::path elsewhere = dir.path() / "elsewhere" / ".kvx-update";
  for (bool in_legacy : {false, true}) {
    SCOPED_TRACE(in_legacy ? "the older folder's" : "the install folder's");
    fs::remove_all(folder());
    fs::remove_all(legacy());
    fs::remove_all(elsewhere.parent_path());
    make_legacy(legacy());
    write_file_bytes(elsewhere / "installed.json", "{\"version\":\"elsewhere\"}");
    write_file_bytes(elsewhere / "journal.json", "{}");
    fs::path link = (in_legacy ? legacy() : folder()) / ".kvx-update";
    fs::remove_all(link);
    fs::create_directories(link.parent_path());
    if (!testbench::make_directory_symlink(elsewhere, link))
      GTEST_SKIP() << "no symbolic links here";
    EXPECT_FALSE(adopt_legacy_install(folder(), legacy()));
    EXPECT_EQ(read_file_text(elsewhere / "installed.json"), "{\"version\":\"elsewhere\"}");
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "journal.json"));
    EXPECT_TRUE(fs::is_regular_file(legacy() / "PLXClient.exe"));
    EXPECT_FALSE(fs::exists(folder() / "PLXClient.exe"));
  }
}

TEST_F(LegacyInstall, RemovalWaitsForACompleteInstallation) {
  // F gains one condition at a time: first nothing, then the client alone, then the client and its
  // record. L may be deleted only at the third call, because until then it could be the only
  // complete game.
  remove_legacy_install(folder(), legacy());
  EXPECT_TRUE(fs::exists(legacy()));
  write_file_bytes(folder() / "PLXClient.exe", "new client");
  remove_legacy_install(folder(), legacy());
  EXPECT_TRUE(fs::exists(legacy()));
  write_file_bytes(folder() / ".kvx-update" / "installed.json", "{}");
  remove_legacy_install(folder(), legacy());
  EXPECT_FALSE(fs::exists(legacy()));
  EXPECT_TRUE(fs::is_directory(legacy().parent_path()));
}

// A launcher at work in the older folder (its game running there) holds its
// lock: the folder is deleted only once that launcher has let go.
TEST_F(LegacyInstall, RemovalLeavesAnOlderInstallationThatALauncherIsUsing) {
  write_file_bytes(folder() / "PLXClient.exe", "new client");
  write_file_bytes(folder() / ".kvx-update" / "installed.json", "{}");
  {
    InstallLock at_work(legacy() / ".kvx-update" / "running.lock");
    remove_legacy_install(folder(), legacy());
    EXPECT_TRUE(fs::is_regular_file(legacy() / "PLXClient.exe"));
    EXPECT_TRUE(fs::is_regular_file(legacy() / "_internal" / "data.bin"));
    EXPECT_TRUE(fs::is_regular_file(legacy() / ".kvx-update" / "installed.json"));
  }
  remove_legacy_install(folder(), legacy());
  EXPECT_FALSE(fs::exists(legacy()));
}

TEST_F(LegacyInstall, RemovalNeedsTheOlderWorkFolder) {
  write_file_bytes(folder() / "PLXClient.exe", "new client");
  write_file_bytes(folder() / ".kvx-update" / "installed.json", "{}");
  // F is complete here, so the missing work folder in L is the only reason to refuse. A folder
  // without one is not recognised as an installation and must not be deleted.
  fs::remove_all(legacy() / ".kvx-update");
  remove_legacy_install(folder(), legacy());
  EXPECT_TRUE(fs::is_regular_file(legacy() / "PLXClient.exe"));
}

// /dev/shm is a memory file system: another volume than the temporary folder.
TEST_F(LegacyInstall, AnotherVolumeMovesNothing) {
  fs::path shm = "/dev/shm";
  // The folder may be missing, or be on the same volume as the temporary folder; in both cases
  // there is no second volume to test with.
  if (!fs::is_directory(shm) ||
      platform::volume_identity(shm) == platform::volume_identity(dir.path()))
    GTEST_SKIP() << "no second volume here";
  // Borrows the temporary folder's name to keep runs apart. This folder is outside dir, so
  // TempFolder does not delete it; the last removal below does.
  fs::path other = shm / ("pallion-legacy-" + dir.path().filename().string());
  make_legacy(other);
  EXPECT_FALSE(adopt_legacy_install(folder(), other));
  EXPECT_TRUE(fs::is_directory(folder()));
  // The adoption creates F but must leave no work folder or lock file in it when it finds that the
  // volumes differ.
  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_TRUE(fs::is_regular_file(other / "_internal" / "data.bin"));
  // L stays as long as F has no game, and goes once the game has been installed afresh. The other
  // volume rules out only the move, not the cleanup.
  remove_legacy_install(folder(), other);
  EXPECT_TRUE(fs::exists(other));
  write_file_bytes(folder() / "PLXClient.exe", "new client");
  write_file_bytes(folder() / ".kvx-update" / "installed.json", "{}");
  remove_legacy_install(folder(), other);
  EXPECT_FALSE(fs::exists(other));
}

// Restores one environment variable when the test ends.
class EnvironmentVariable {
 public:
  explicit EnvironmentVariable(const char* name) : name_(name) {
    // getenv gives null for an unset variable, so saved_ stays empty and the destructor unsets the
    // name again instead of setting it to empty text. The value is copied because changing the
    // environment can invalidate the pointer.
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  ~EnvironmentVariable() {
    if (saved_)
      testbench::set_environment(name_, *saved_);
    else
      testbench::unset_environment(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; a string literal does.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(LegacyDirectory, IsUnderLocalAppDataOrTheHomeFoldersShare) {
  // Both values are saved before the first change, so they are restored even if an expectation
  // fails.
  EnvironmentVariable local("LOCALAPPDATA"), home("HOME");
  testbench::set_environment("LOCALAPPDATA", "/data/local");
  EXPECT_EQ(legacy_directory(), fs::path("/data/local/OrvandelKorvane/Game"));
  // HOME is consulted only when LOCALAPPDATA is not set, so the variable has to be removed and not
  // just changed.
  testbench::unset_environment("LOCALAPPDATA");
  testbench::set_environment("HOME", "/home/player");
  EXPECT_EQ(legacy_directory(), fs::path("/home/player/.local/share/OrvandelKorvane/Game"));
}

}  // namespace
}  // namespace pallion::launcher
