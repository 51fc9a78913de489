#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "launcher_package.hpp"
#include "platform/volume_identity.hpp"
#include "support/durable_file.hpp"
#include "support/json_text.hpp"

// An installation left by the earlier launcher generation under the local
// application data folder, and the packaged launcher started beside nothing
// but itself, so that it installs into its own folder.
namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

class LegacyMigration : public testing::Test {
 protected:
  void SetUp() override {
    // The children see LOCALAPPDATA only where a test gives it.
    ::unsetenv("LOCALAPPDATA");
    scene.make_sample_game();
    scene.publish_release("1-0", 1);
  }

  fs::path home() const { return scene.root() / "home"; }
  fs::path home_legacy() const { return home() / ".local" / "share" / "OrvandelKorvane" / "Game"; }
  // Where the packaged launcher installs when given no folder.
  fs::path own_folder() const { return scene.package(); }

  // An older installation made by a real update run into legacy.
  void install_legacy(const fs::path& legacy) {
    ProcessResult run = scene.launcher({"--no-launch", "--install-dir", legacy.string()});
    ASSERT_EQ(run.exit_code, 0) << read_file_text(legacy / ".kvx-update" / "last-error.json");
  }

  ProcessResult start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> command = {(scene.package() / "Pallion.exe").string()};
    command.insert(command.end(), args.begin(), args.end());
    return run_process(command, {.environment = env});
  }

  LauncherScene scene;
};

TEST_F(LegacyMigration, SameVolumeMovesTheGameAndTheUpdateFetchesOnlyWhatChanged) {
  NginxOrigin& nginx = scene.serve();
  install_legacy(home_legacy());
  fs::path identity = scene.root() / "identity";
  fs::create_hard_link(home_legacy() / "_internal" / "data" / "terrain.bin", identity);
  write_file(scene.game() / "duskwander" / "map.txt", "duskwander, second edition\n");
  scene.publish_release("1-1", 2);
  nginx.clear_log();

  ProcessResult run = start({"--no-launch"}, {"HOME=" + home().string()});
  ASSERT_EQ(run.exit_code, 0) << read_file_text(own_folder() / ".kvx-update" / "last-error.json");
  EXPECT_TRUE(fs::equivalent(identity, own_folder() / "_internal" / "data" / "terrain.bin"))
      << "the unchanged file was copied, not renamed";
  EXPECT_EQ(read_file_text(own_folder() / "duskwander" / "map.txt"),
            "duskwander, second edition\n");
  EXPECT_FALSE(fs::exists(home_legacy()));
  EXPECT_TRUE(fs::is_directory(home_legacy().parent_path()));
  auto served = nginx.served();
  ASSERT_EQ(served.size(), 3u);  // head, manifest, the one changed object
  EXPECT_EQ(served[2].uri.rfind("/updates/objects/", 0), 0u);
  Json result = parse_json_text(read_file_text(own_folder() / ".kvx-update" / "last-result.json"));
  EXPECT_EQ(result["changed"], 1);
}

// /dev/shm is a memory file system, another volume than the test's folder.
TEST_F(LegacyMigration, AnotherVolumeIsDeletedOnlyOnceTheNewInstallationIsComplete) {
  fs::path appdata = fs::path("/dev/shm") / ("pallion-" + scene.root().filename().string());
  if (!fs::is_directory("/dev/shm") ||
      platform::volume_identity("/dev/shm") == platform::volume_identity(scene.root()))
    GTEST_SKIP() << "no second volume here";
  struct Removal {
    fs::path folder;
    ~Removal() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } removal{appdata};
  fs::path legacy = appdata / "OrvandelKorvane" / "Game";
  std::vector<std::string> env = {"LOCALAPPDATA=" + appdata.string()};
  {
    scene.serve();
    install_legacy(legacy);
    scene.stop_serving();
  }
  // No origin: the run fails, F stays without a game, and L must stay.
  EXPECT_EQ(start({"--no-launch"}, env).exit_code, 1);
  EXPECT_FALSE(fs::exists(own_folder() / "PLXClient.exe")) << "something was moved";
  EXPECT_TRUE(fs::is_regular_file(legacy / ".kvx-update" / "installed.json"));

  scene.serve();
  EXPECT_EQ(start({"--no-launch"}, env).exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(own_folder() / ".kvx-update" / "installed.json"));
  EXPECT_EQ(start({"--no-launch"}, env).exit_code, 0);
  EXPECT_FALSE(fs::exists(legacy));
}

TEST_F(LegacyMigration, CheckOnlyAndAGivenFolderNeverMigrate) {
  scene.serve();
  install_legacy(home_legacy());
  const std::vector<std::vector<std::string>> runs = {
      {"--check-only"},
      {"--no-launch", "--install-dir", (scene.root() / "given").string()},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(start(args, {"HOME=" + home().string()}).exit_code, 0);
    EXPECT_TRUE(fs::is_regular_file(home_legacy() / "PLXClient.exe"));
    EXPECT_TRUE(fs::is_regular_file(home_legacy() / ".kvx-update" / "installed.json"));
    EXPECT_FALSE(fs::exists(own_folder() / "PLXClient.exe"));
  }
}

}  // namespace
}  // namespace pallion::testbench
