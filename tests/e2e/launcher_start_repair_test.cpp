// A packaged launcher whose folder a stopped self-update left behind: the
// launcher the player starts repairs its own folder before anything else,
// so that it runs as the whole launcher it was, and can update itself again.
#include <gtest/gtest.h>

#include <functional>

#include "launcher_package.hpp"
#include "release_tree.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

TEST(LauncherStartRepair, AFolderAStoppedSwapLeftStartsAsTheWholeOldLauncher) {
  struct Case {
    const char* name;
    std::function<void(const LauncherScene&)> stop;
  };
  const Case cases[] = {
      {"the runtime folder set aside, the new one not yet in place",
       [](const LauncherScene& scene) {
         fs::rename(scene.package() / "_launcher", scene.package() / "_launcher.old");
       }},
      {"the new runtime folder in place, the new executable beside the old one",
       [](const LauncherScene& scene) {
         fs::rename(scene.package() / "_launcher", scene.package() / "_launcher.old");
         copy_tree(scene.next_package() / "_launcher", scene.package() / "_launcher");
         fs::copy_file(scene.next_package() / "Pallion.exe", scene.package() / "Pallion.exe.new");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherScene scene;
    scene.make_sample_game();
    scene.make_next_package();
    write_file_bytes(scene.next_package() / "_launcher" / "release-notes.txt", "next\n");
    scene.publish_release("1-0", 1);
    scene.serve();
    const auto whole = launcher_of(scene.package());
    c.stop(scene);
    const ProcessResult run =
        scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(launcher_of(scene.package()), whole);
    for (const char* leftover : {"_launcher.old", "_launcher.new", "Pallion.exe.new"})
      EXPECT_FALSE(fs::exists(scene.package() / leftover)) << leftover;
    EXPECT_EQ(read_tree(scene.install()), read_tree(scene.game()));
  }
}

}  // namespace
}  // namespace pallion::testbench
