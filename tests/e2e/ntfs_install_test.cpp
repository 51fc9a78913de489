// Releases that change names the way only a Windows file system shows, run
// by the packaged launcher on a real NTFS volume mounted case-insensitive
// (lowntfs-3g with "ignore_case"): a name whose letter case alone changes,
// a file that becomes a folder and a folder that becomes a file. Each
// release must apply beside the player's own file, a later run must find
// nothing to do, and the volume, read without "ignore_case", must hold
// every name exactly as the release spells it.
#include <gtest/gtest.h>

#include "launcher_package.hpp"
#include "release_tree.hpp"
#include "support/disk_image.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

struct NameChange {
  const char* name;
  Tree before, after;  // game files beyond the sample game, in each release
};

const NameChange NAME_CHANGES[] = {
    {"a name that changes only in letter case",
     {{"duskwander/Mapa-Norte.txt", "the north"}},
     {{"duskwander/mapa-norte.txt", "the north"}}},
    {"a name that changes in letter case and in content",
     {{"duskwander/Cidades/Porto.txt", "harbour"}},
     {{"duskwander/Cidades/porto.txt", "harbour, rewritten"}}},
    {"a file that becomes a folder",
     {{"duskwander/cidade", "a file"}},
     {{"duskwander/cidade/norte.txt", "north"}, {"duskwander/cidade/sul/cais.txt", "quay"}}},
    {"a folder that becomes a file",
     {{"duskwander/porto/cais.txt", "quay"}, {"duskwander/porto/velho/farol.txt", "lighthouse"}},
     {{"duskwander/porto", "a file now"}}},
};

void write_game(const LauncherScene& scene, const Tree& extra) {
  fs::remove_all(scene.game());
  scene.make_sample_game();
  for (const auto& [name, content] : extra) write_file_bytes(scene.game() / name, content);
}

TEST(NtfsInstall, NamesThatChangeAsWindowsSeesThemApplyAndKeepTheNewSpelling) {
  if (auto why = DiskImage::unavailable(FileSystem::ntfs)) GTEST_SKIP() << *why;
  for (const NameChange& change : NAME_CHANGES) {
    SCOPED_TRACE(change.name);
    LauncherScene scene;
    DiskImage volume(FileSystem::ntfs, scene.root() / "ntfs.img", scene.root() / "ntfs", 160);
    const fs::path install = volume.root() / "OrvandelKorvane";
    const std::vector<std::string> args = {"--no-launch", "--install-dir", install.string()};
    write_game(scene, change.before);
    scene.publish_release("1-0", 1);
    scene.serve();
    const ProcessResult install_run = scene.launcher(args);
    ASSERT_EQ(install_run.exit_code, 0)
        << install_run.err << read_file_text(install / ".kvx-update" / "last-error.json");
    write_file_bytes(install / "duskwander" / "save.sav", "the player's");

    write_game(scene, change.after);
    scene.publish_release("1-1", 2);
    const ProcessResult update = scene.launcher(args);
    EXPECT_EQ(update.exit_code, 0) << update.err;
    EXPECT_EQ(scene.launcher(args).exit_code, 0) << "a later run";

    volume.remount(false);
    Tree expected = read_tree(scene.game());
    expected["duskwander/save.sav"] = "the player's";
    EXPECT_EQ(read_tree(install), expected);
  }
}

}  // namespace
}  // namespace pallion::testbench
