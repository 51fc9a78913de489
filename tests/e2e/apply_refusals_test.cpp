#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include "launcher_package.hpp"
#include "release_tree.hpp"
#include "support/json_text.hpp"

// Runs that must stop before they change anything: a volume too small for
// the update, and a file that the system will not let the apply replace.
// Both need powers only root has here (mounting a small tmpfs, making a file
// immutable); without them the tests say so and skip.
namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

std::string last_error_message(const LauncherScene& scene) {
  return parse_json_text(read_file_text(scene.work() / "last-error.json"))["message"];
}

ProcessResult update(const LauncherScene& scene) {
  return scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
}

// A small tmpfs mounted at `folder` for as long as the object lives.
class SmallVolume {
 public:
  explicit SmallVolume(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=8m") == 0;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST(ApplyRefusals, AFullDiskIsReportedBeforeAnyDownload) {
  LauncherScene scene;
  make_large_game(scene.game(), 20, 3);
  scene.publish_release("1-0", 1);
  SmallVolume volume(scene.install());
  if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  NginxOrigin& nginx = scene.serve();
  ProcessResult run = update(scene);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(last_error_message(scene), "Espaço em disco insuficiente para preparar a atualização.");
  for (const auto& request : nginx.served())
    EXPECT_EQ(request.uri.rfind("/updates/archives/", 0), std::string::npos) << request.uri;
  EXPECT_TRUE(read_tree(scene.install()).empty());
}

// chattr +i: not even root may rename or replace the file, as a game that
// holds its files open stops the apply on Windows.
bool set_immutable(const fs::path& file, bool on) {
  return run_process({"chattr", on ? "+i" : "-i", file.string()}).exit_code == 0;
}

TEST(ApplyRefusals, AFileThatCannotBeReplacedLeavesTheInstallationAsItWas) {
  LauncherScene scene;
  make_large_game(scene.game(), 30, 4);
  scene.publish_release("1-0", 1);
  scene.serve();
  ASSERT_EQ(update(scene).exit_code, 0);
  Tree before = read_tree(scene.install());
  std::string state = read_file_text(scene.work() / "installed.json");
  change_large_game(scene.game(), 5);
  scene.publish_release("1-1", 2);
  fs::path held = scene.install() / "duskwander" / "region1.map";
  if (!set_immutable(held, true)) GTEST_SKIP() << "chattr +i needs root and ext2/3/4";
  ProcessResult run = update(scene);
  set_immutable(held, false);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(last_error_message(scene), "Feche todas as janelas do jogo e tente novamente.");
  EXPECT_TRUE(read_tree(scene.install()) == before);
  EXPECT_EQ(read_file_text(scene.work() / "installed.json"), state);
  EXPECT_FALSE(fs::exists(scene.work() / "transaction.json"));
  ASSERT_EQ(update(scene).exit_code, 0);
  EXPECT_TRUE(read_tree(scene.install()) == read_tree(scene.game()));
}

}  // namespace
}  // namespace pallion::testbench
