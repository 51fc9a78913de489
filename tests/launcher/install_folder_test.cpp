/*
 * Checks where the launcher puts the game, how that folder is prepared and how the launcher finds
 * its own program folder. The tests build small folder trees in a TempFolder and compare the
 * returned paths. For install_directory they fix an order of precedence: a game file or an
 * installed state beside the launcher comes first, then an existing OrvandelKorvane subfolder, and
 * last whether anything foreign lies there.
 */
#include "launcher/install_folder.hpp"

#include <gtest/gtest.h>

#include "support/durable_file.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;

// One folder layout and the choice expected for it; name labels the case in a failure's trace.
struct FolderCase {
  const char* name;
  std::vector<const char*> files;    // files to make beside the launcher
  std::vector<const char*> folders;  // folders to make beside the launcher
  bool into_subfolder;               // expected: B/OrvandelKorvane rather than B
};

// Own entries are recognised in differing letter case, such as THUMBS.DB and pallion.exe.old, and
// an archive counts as own with a suffix like " (1)". One foreign entry, even a hidden one, is
// enough to choose the subfolder.
TEST(InstallDirectory, ChoosesBesideTheLauncherOrItsOwnSubfolder) {
  const FolderCase cases[] = {
      {"launcher alone", {"Pallion.exe"}, {}, false},
      {"own entries and a downloaded archive",
       {"Pallion.exe", "client.json", "LEIA-ME.txt", "OrvandelKorvane (1).zip", "Desktop.ini",
        "THUMBS.DB", "pallion.exe.old", "Pallion.exe.new"},
       {"_launcher", "_launcher.old", "_launcher.new", "_internal", "duskwander", ".kvx-update"},
       false},
      // Every start of the launcher makes its folder's lock.
      {"the launcher folder's lock", {"Pallion.exe", "Pallion.exe.lock"}, {}, false},
      {"a foreign file", {"Pallion.exe", "notes.txt"}, {}, true},
      {"a foreign hidden file", {"Pallion.exe", ".hidden"}, {}, true},
      {"a foreign folder", {"Pallion.exe"}, {"Photos"}, true},
      {"an archive of another name", {"Pallion.exe", "other.zip"}, {}, true},
      {"an existing subfolder wins over own entries", {"Pallion.exe"}, {"OrvandelKorvane"}, true},
      {"the game beside the launcher wins over the subfolder",
       {"Pallion.exe", "PLXClient.exe", "notes.txt"},
       {"OrvandelKorvane"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, since a file left from the case before could count as foreign
    // and change the choice.
    TempFolder dir;
    // The content is the same everywhere, so the choice between these cases rests on the names.
    for (const char* f : c.files) write_file(dir.path() / f, "x");
    for (const char* f : c.folders) fs::create_directory(dir.path() / f);
    fs::path expected = c.into_subfolder ? dir.path() / "OrvandelKorvane" : dir.path();
    EXPECT_EQ(install_directory(dir.path()), expected);
  }
}

// Both the existing subfolder and the foreign notes.txt speak for the subfolder here, so the
// result can come only from installed.json.
TEST(InstallDirectory, AnInstalledStateBesideTheLauncherWinsOverTheSubfolder) {
  TempFolder dir;
  fs::create_directories(dir.path() / ".kvx-update");
  fs::create_directories(dir.path() / "OrvandelKorvane");
  write_file(dir.path() / ".kvx-update" / "installed.json", "{}");
  write_file(dir.path() / "notes.txt", "x");
  EXPECT_EQ(install_directory(dir.path()), dir.path());
}

// A directory named PLXClient.exe must not pass for the game; if it did, the launcher's own folder
// would win despite notes.txt.
TEST(InstallDirectory, AGameFolderInsteadOfAGameFileDoesNotCount) {
  TempFolder dir;
  fs::create_directory(dir.path() / "PLXClient.exe");
  write_file(dir.path() / "notes.txt", "x");
  EXPECT_EQ(install_directory(dir.path()), dir.path() / "OrvandelKorvane");
}

TEST(PrepareInstallFolder, MakesARelativeFolderAbsoluteWithoutResolvingLinks) {
  TempFolder dir;
  fs::create_directory(dir.path() / "real");
  if (!testbench::make_directory_symlink(dir.path() / "real", dir.path() / "link"))
    GTEST_SKIP() << "no symbolic links here";
  // The current folder belongs to the whole process, so it is put back before the checks and
  // before the TempFolder is removed.
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  fs::path made = prepare_install_folder(fs::path("link/game/sub"));
  fs::current_path(before);
  // The returned path still spells "link", while the next check finds the new folders under
  // "real", where the link leads.
  EXPECT_EQ(made, dir.path() / "link/game/sub");
  EXPECT_TRUE(fs::is_directory(dir.path() / "real/game/sub"));
}

// An installed launcher without its runtime folder is no development run:
// the build machine's source path it was compiled with is nowhere to be
// found, and is never shown.
TEST(ProgramFolder, AnInstalledLauncherWithoutItsRuntimeFolderIsRefused) {
  TempFolder dir;
  write_file(dir.path() / "Pallion.exe", "");
  // A path that does not exist, so it can't supply a program folder in either call below.
  const fs::path source = "/nonexistent-build-tree/src/main.cpp";
  try {
    program_folder_of(dir.path() / "Pallion.exe", source);
    ADD_FAILURE() << "a folder was chosen";
  } catch (const InstallFolderError& e) {
    // Comparing the whole message also proves that the source path is not in it.
    EXPECT_EQ(std::string(e.what()), "the folder _launcher is missing beside " +
                                         (dir.path() / "Pallion.exe").string() +
                                         "; install the launcher again");
  }
  // An empty _launcher folder is enough: the same call now returns the folder that holds the
  // executable.
  fs::create_directory(dir.path() / "_launcher");
  EXPECT_EQ(program_folder_of(dir.path() / "Pallion.exe", source), dir.path());
}

}  // namespace
}  // namespace pallion::launcher
