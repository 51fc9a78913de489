// The launcher check against a release published with the publisher's own
// command, served by the workbench origin.
#include "launcher/launcher_check.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/feed_head.hpp"
#include "engine/launcher_digest.hpp"
#include "engine/update_error.hpp"
#include "publish/commands.hpp"
#include "publish/signing_key.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;
using testbench::write_file_bytes;

// Each test hands launcher_check a running launcher folder, and some also change the clock or the
// installed state, against one release, version 1-0 with sequence 1. The constructor publishes
// that release into the folder the origin serves, then points an Updater at it. The origin's
// request log shows how far a check went: no request, the head alone, or the head and then the
// launcher archive.
class LauncherCheckTest : public testing::Test {
 protected:
  // The game and both launcher folders must be on disk before run_publish reads them. The running
  // launcher counts as older only because its files, and so its digest, differ from the published
  // ones; it carries no version.
  LauncherCheckTest() {
    write_file_bytes(dir.path() / "game" / "PLXClient.exe", "game");
    write_file_bytes(published() / "Pallion.exe", "published launcher");
    write_file_bytes(published() / "_launcher" / "cacert.pem", "bundle");
    write_file_bytes(running() / "Pallion.exe", "older launcher");
    std::ostringstream out, err;
    // The origin serves "served" as its root, so writing to "served/updates" makes the files
    // answer under the "/updates/" address given to the publisher.
    int code = publish::run_publish(
        {"release", "--key", PALLION_TEST_KEY_PEM, "--game", (dir.path() / "game").string(),
         "--version", "1-0", "--sequence", "1", "--origin-url", origin.url("/updates/"), "--out",
         (dir.path() / "served" / "updates").string(), "--launcher", published().string()},
        out, err);
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // publish is reported here and the test body still runs.
    EXPECT_EQ(code, 0) << err.str();
    // The key is the public half of the one that signed the release.
    updater = std::make_unique<Updater>(
        dir.path() / "install",
        UpdaterOptions{.origin = origin.url("/updates/"),
                       .feed = origin.url("/updates/launcher/latest.json"),
                       .key = publish::SigningKey::load(PALLION_TEST_KEY_PEM).raw_public(),
                       .ca_bundle = testbench::Certificates::shared().ca_pem});
  }

  fs::path published() const { return dir.path() / "published"; }
  fs::path running() const { return dir.path() / "running"; }

  // Declared first because origin takes its root from it, and so destroyed last, after the updater
  // and the origin that use the folder.
  TempFolder dir;
  testbench::Origin origin{{.root = dir.path() / "served"}};
  std::unique_ptr<Updater> updater;
};

TEST_F(LauncherCheckTest, WithoutALauncherRootNothingIsFetched) {
  LauncherCheck check = launcher_check(*updater, std::nullopt);
  EXPECT_EQ(check.stage, std::nullopt);
  EXPECT_EQ(check.head, std::nullopt);
  EXPECT_TRUE(origin.requests().empty());
}

TEST_F(LauncherCheckTest, AnOlderLauncherGetsThePublishedOneStaged) {
  LauncherCheck check = launcher_check(*updater, running());
  ASSERT_TRUE(check.stage);
  ASSERT_TRUE(check.head);
  EXPECT_EQ(launcher_digest(*check.stage), launcher_digest(published()));
  EXPECT_EQ((*check.head)["launcher"]["digest"], launcher_digest(published()));
  auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/updates/launcher/latest.json");
  // rfind at position 0 is a prefix test, so the archive's own name is left open.
  EXPECT_EQ(requests[1].target.rfind("/updates/launchers/", 0), 0u);
}

TEST_F(LauncherCheckTest, ACurrentLauncherGivesTheHeadOnForTheGameUpdate) {
  LauncherCheck check = launcher_check(*updater, published());
  EXPECT_EQ(check.stage, std::nullopt);
  ASSERT_TRUE(check.head);
  EXPECT_EQ((*check.head)["version"], "1-0");
  // The single request is the head's: with equal digests no archive is fetched.
  EXPECT_EQ(origin.requests().size(), 1u);
}

// A head past its expiry may announce a launcher, but no launcher is staged
// from it: it is refused before its "launcher" object is read.
TEST_F(LauncherCheckTest, AnExpiredHeadStagesNothing) {
  // The head was published moments ago, so the test relies on its lifetime being shorter than 31
  // days.
  const auto later = std::chrono::system_clock::now() + std::chrono::days(31);
  Updater late(dir.path() / "install",
               {.origin = origin.url("/updates/"),
                .feed = origin.url("/updates/launcher/latest.json"),
                .key = publish::SigningKey::load(PALLION_TEST_KEY_PEM).raw_public(),
                .ca_bundle = testbench::Certificates::shared().ca_pem,
                .clock = [later] { return later; }});
  try {
    launcher_check(late, running());
    ADD_FAILURE() << "an expired head was taken";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), HEAD_EXPIRED);
  }
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_EQ(origin.requests()[0].target, "/updates/launcher/latest.json");
  EXPECT_FALSE(fs::exists(late.work / "launcher-attempt.json"));
}

// A mirror that replays an older release's head, still within its expiry,
// would have the launcher that release shipped staged and swapped in before
// the game update refused the head. The installed state's sequence is the
// floor for the launcher as for the game; an equal sequence passes.
TEST_F(LauncherCheckTest, AHeadOlderThanTheInstalledReleaseStagesNoLauncher) {
  const fs::path state = updater->work / "installed.json";
  // The served head has sequence 1, below the 2 recorded here, so it is refused.
  write_file_bytes(state, R"({"version":"2-0","sequence":2,"files":{}})");
  try {
    launcher_check(*updater, running());
    ADD_FAILURE() << "an older head was taken";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "O servidor informou uma versão anterior à instalada.");
  }
  ASSERT_EQ(origin.requests().size(), 1u) << "no launcher archive";
  EXPECT_EQ(origin.requests()[0].target, "/updates/launcher/latest.json");
  EXPECT_FALSE(fs::exists(updater->work / "launcher-attempt.json"));

  // The same updater now accepts the same head, since 1 is not below 1; this works because the
  // state is read anew for each check.
  write_file_bytes(state, R"({"version":"1-0","sequence":1,"files":{}})");
  LauncherCheck check = launcher_check(*updater, running());
  ASSERT_TRUE(check.stage);
  EXPECT_EQ(launcher_digest(*check.stage), launcher_digest(published()));
}

}  // namespace
}  // namespace pallion::launcher
