// A mirror that replays a feed head past its signed expiry, met by the
// packaged launcher against nginx: the run fails with the expiry's own
// message and changes nothing, in both headless modes, until the publisher
// signs the head again with pallion-publish refresh.
#include <gtest/gtest.h>

#include "engine/feed_head.hpp"
#include "launcher_package.hpp"
#include "release_tree.hpp"
#include "support/json_text.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

// Starts each test from an installed release 1-0, so a refusal has an installation and a state
// file to leave alone.
class HeadExpiry : public testing::Test {
 protected:
  void SetUp() override {
    scene.make_sample_game();
    scene.publish_release("1-0", 1);
    nginx = &scene.serve();
    ProcessResult installed = run({"--no-launch"});
    ASSERT_EQ(installed.exit_code, 0) << read_file_text(scene.work() / "last-error.json");
  }

  // Deletes both report files before launching, so whatever is read afterwards was written by this
  // run. Without this, the success report left by SetUp would still be there when a test checks
  // that none exists. Removing an absent file is not an error.
  ProcessResult run(std::vector<std::string> args) {
    fs::remove(scene.work() / "last-result.json");
    fs::remove(scene.work() / "last-error.json");
    args.insert(args.end(), {"--install-dir", scene.install().string()});
    return scene.launcher(args);
  }

  std::string error_message() {
    return parse_json_text(read_file_text(scene.work() / "last-error.json"))["message"];
  }

  LauncherScene scene;
  // A pointer because the origin only exists once SetUp has called serve(); a reference member
  // would need it at construction.
  NginxOrigin* nginx = nullptr;
};

TEST_F(HeadExpiry, AnExpiredHeadFailsBothHeadlessModesAndChangesNothing) {
  const Tree before = read_tree(scene.install());
  const std::string state = read_file_text(scene.work() / "installed.json");
  scene.expire_head();
  for (const char* mode : {"--no-launch", "--check-only"}) {
    SCOPED_TRACE(mode);
    // Empties the log for each mode, so the count of one below covers a single run: the head was
    // fetched and nothing after it.
    nginx->clear_log();
    ProcessResult refused = run({mode});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(error_message(), HEAD_EXPIRED);
    EXPECT_FALSE(fs::exists(scene.work() / "last-result.json")) << "never \"up to date\"";
    std::vector<ServedRequest> served = nginx->served();
    // Fatal, because served[0] would be out of bounds on an empty log.
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].uri, "/updates/launcher/latest.json");
  }
  EXPECT_EQ(read_tree(scene.install()), before);
  EXPECT_EQ(read_file_text(scene.work() / "installed.json"), state);
}

TEST_F(HeadExpiry, ARefreshedHeadIsTakenAgain) {
  scene.expire_head();
  // Shows the head is refused before the refresh; otherwise the later success would prove nothing.
  ASSERT_EQ(run({"--no-launch"}).exit_code, 1);
  scene.publish({"refresh", "--key", PALLION_TEST_KEY_PEM, "--origin", scene.origin_dir().string(),
                 "--expires-in", "7"});
  ProcessResult taken = run({"--no-launch"});
  EXPECT_EQ(taken.exit_code, 0) << read_file_text(scene.work() / "last-error.json");
  EXPECT_EQ(parse_json_text(read_file_text(scene.work() / "last-result.json"))["version"], "1-0");
}

}  // namespace
}  // namespace pallion::testbench
