// The self-update as a player meets it: a packaged launcher in a folder of
// its own, a release whose feed head announces a newer launcher, real
// processes handing over to each other and nginx serving the origin.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "engine/install_lock.hpp"
#include "engine/launcher_digest.hpp"
#include "engine/update_error.hpp"
#include "launcher_package.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"
#include "support/json_text.hpp"
#include "support/raw_zip.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The folder test matters because launcher-attempt.json and launcher-update-error.json share the
// prefix. The work folder must exist, or the iterator throws.
std::vector<std::string> stage_folders(const fs::path& work) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work))
    if (e.is_directory() && e.path().filename().string().starts_with("launcher-"))
      names.push_back(e.path().filename().string());
  return names;
}

// Gives each test its own scene with a sample game and a second launcher package. The tests
// publish and serve for themselves, because the key, the announced launcher and the archive
// differ. After a hand-over the started process has ended while the new one still works, so a test
// waits for the restarted run before it looks at any file.
class LauncherSelfUpdate : public testing::Test {
 protected:
  void SetUp() override {
    scene.make_sample_game();
    scene.make_next_package();
  }

  // Both records go first, because the wait takes either one as the sign of a finished run; one
  // left by an earlier start would end it too soon. Removing a missing file is no error, so this
  // also works on the first start.
  ProcessResult start_launcher() {
    fs::remove(scene.work() / "last-result.json");
    fs::remove(scene.work() / "last-error.json");
    return scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
  }

  // The restarted launcher runs detached; its run is over once it has
  // written its record and left the install lock.
  void wait_for_restarted_run() { wait_for_restarted_run(scene.work()); }
  void wait_for_restarted_run(const fs::path& work) {
    // 1200 rounds of 100 ms give the restarted launcher at least two minutes.
    for (int i = 0; i < 1200; ++i) {
      if (fs::exists(work / "last-result.json") || fs::exists(work / "last-error.json")) {
        try {
          // The record can appear while the launcher still holds the lock, and a test that went on
          // then could collide with it. A refused lock throws UpdateError, which leads to another
          // round; a lock taken here ends with the return.
          InstallLock lock(work / "running.lock");
          return;
        } catch (const UpdateError&) {
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // FAIL leaves only this function, so the calling test carries on with its next line.
    FAIL() << "the restarted launcher did not finish its run";
  }

  // Returned as raw text, so the tests pin the exact form, with the digest before the count and no
  // spaces.
  std::string marker() { return read_file_text(scene.work() / "launcher-attempt.json"); }
  std::string announced_digest() { return launcher_digest(scene.next_package()); }

  std::vector<std::string> served_uris(const NginxOrigin& nginx) {
    std::vector<std::string> uris;
    for (const auto& r : nginx.served()) uris.push_back(r.uri);
    return uris;
  }

  void expect_game_installed() {
    Json result = parse_json_text(read_file_text(scene.work() / "last-result.json"));
    // The error record is read only when the check fails, since gtest evaluates the message then;
    // a good run need not have one.
    EXPECT_EQ(result["version"], "1-0") << read_file_text(scene.work() / "last-error.json");
    EXPECT_EQ(read_file_text(scene.install() / "PLXClient.exe"),
              read_file_text(scene.game() / "PLXClient.exe"));
  }

  LauncherScene scene;
};

TEST_F(LauncherSelfUpdate, StagesHandsOverSwapsAndTheNewLauncherUpdatesTheGame) {
  scene.publish_release("1-0", 1, scene.next_package());
  NginxOrigin& nginx = scene.serve();
  // If both packages were equal, the comparison after the swap would hold without any swap.
  ASSERT_NE(launcher_of(scene.package()), launcher_of(scene.next_package()));

  ProcessResult run = start_launcher();
  // This is the exit code of the launcher that handed over; the outcome of the new one shows only
  // in its records.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  wait_for_restarted_run();

  EXPECT_EQ(launcher_of(scene.package()), launcher_of(scene.next_package()));
  EXPECT_FALSE(fs::exists(scene.package() / "Pallion.exe.old"));
  EXPECT_FALSE(fs::exists(scene.package() / "_launcher.old"));
  EXPECT_TRUE(stage_folders(scene.work()).empty()) << "the new launcher's check removes it";
  EXPECT_FALSE(fs::exists(scene.work() / "launcher-update-error.json"));
  EXPECT_EQ(marker(), R"({"digest":")" + announced_digest() + R"(","count":1})");
  expect_game_installed();
  std::vector<std::string> uris = served_uris(nginx);
  // An assertion, because the lines below index up to 4. The exact count also shows that the
  // launcher archive was fetched once, although the head was checked twice.
  ASSERT_EQ(uris.size(), 5u);
  EXPECT_EQ(uris[0], "/updates/launcher/latest.json");
  // Only the folder is compared, as the archive's file name is not fixed here.
  EXPECT_EQ(uris[1].rfind("/updates/launchers/", 0), 0u);
  EXPECT_EQ(uris[2], "/updates/launcher/latest.json") << "the new launcher checks again";
  EXPECT_EQ(uris[3], "/updates/manifests/1-0.json");
  EXPECT_EQ(uris[4].rfind("/updates/archives/", 0), 0u);
}

// The restarted launcher runs in its own folder: a relative install folder
// that the player typed must still name the folder it named for them.
TEST_F(LauncherSelfUpdate, ARelativeInstallFolderIsTheOneUpdatedAfterTheHandOver) {
  scene.publish_release("1-0", 1, scene.next_package());
  scene.serve();
  const fs::path games = scene.root() / "games";
  fs::create_directories(games);
  // Started directly, not through start_launcher(), which passes an absolute folder. With games as
  // the working folder, "ok" means games/ok.
  ProcessResult run =
      scene.launcher({"--no-launch", "--install-dir", "ok"}, {.working_folder = games});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  wait_for_restarted_run(games / "ok" / ".kvx-update");

  EXPECT_EQ(launcher_of(scene.package()), launcher_of(scene.next_package()));
  EXPECT_EQ(read_file_text(games / "ok" / "PLXClient.exe"),
            read_file_text(scene.game() / "PLXClient.exe"))
      << read_file_text(games / "ok" / ".kvx-update" / "last-error.json");
  // Had the relative name been resolved again in the launcher's own folder, the game would have
  // landed here.
  EXPECT_FALSE(fs::exists(scene.package() / "ok"));
  EXPECT_FALSE(fs::exists(scene.package() / "PLXClient.exe"));
}

// The system refuses to start the staged launcher (here: it is no program
// at all). That is no hand-over: the run fails, and like any failed run it
// leaves its record for support, while a headless run still prints nothing.
TEST_F(LauncherSelfUpdate, AStagedLauncherThatCannotStartFailsTheRunAndIsRecorded) {
  write_file_bytes(scene.next_package() / "Pallion.exe", "not a program");
  scene.publish_release("1-0", 1, scene.next_package());
  scene.serve();

  ProcessResult run = start_launcher();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "");
  ASSERT_TRUE(fs::exists(scene.work() / "last-error.json"));
  Json error = parse_json_text(read_file_text(scene.work() / "last-error.json"));
  EXPECT_EQ(error["type"], "SystemError");
  EXPECT_FALSE(fs::exists(scene.work() / "last-result.json"));
  EXPECT_FALSE(fs::exists(scene.install() / "PLXClient.exe")) << "the game waits";
}

// The first two starts each stage the new launcher, fail to swap and still update the game with
// the old one, while the marker counts 1 and then 2. The third start meets the limit and carries
// on with the launcher it has.
TEST_F(LauncherSelfUpdate, AFailedSwapRestoresTheOldLauncherAndTwoAttemptsAreTheLimit) {
  scene.publish_release("1-0", 1, scene.next_package());
  NginxOrigin& nginx = scene.serve();
  // A folder in the way of the old executable's temporary name: the swap
  // cannot begin, whoever runs the test.
  write_file_bytes(scene.package() / "Pallion.exe.old" / "in-use", "busy");
  Files old_launcher = launcher_of(scene.package());

  for (int attempt = 1; attempt <= 2; ++attempt) {
    ProcessResult run = start_launcher();
    // A failed swap does not show in the exit code, since the started launcher ended well once it
    // had handed over.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    wait_for_restarted_run();
    EXPECT_EQ(launcher_of(scene.package()), old_launcher) << "attempt " << attempt;
    EXPECT_EQ(marker(), R"({"digest":")" + announced_digest() + R"(","count":)" +
                            std::to_string(attempt) + "}");
    Json report = parse_json_text(read_file_text(scene.work() / "launcher-update-error.json"));
    EXPECT_EQ(report["type"], "FileSystemError");
    // The restart skipped the launcher check: its stage folder is still there.
    EXPECT_EQ(stage_folders(scene.work()).size(), 1u);
    expect_game_installed();
  }

  // Clearing the log makes the exact list below cover the third start alone. The game is already
  // at 1-0, so the feed head is all it requests.
  nginx.clear_log();
  ProcessResult third = start_launcher();
  EXPECT_EQ(third.exit_code, 0) << third.err;
  // No wait is needed, as nothing is handed over. The start removed the old record, so the one
  // read here comes from this run.
  expect_game_installed();
  EXPECT_EQ(served_uris(nginx), (std::vector<std::string>{"/updates/launcher/latest.json"}))
      << "no third staging of the same launcher";
  EXPECT_TRUE(stage_folders(scene.work()).empty());
  EXPECT_EQ(launcher_of(scene.package()), old_launcher);
}

// A release key rotation as the publisher runs it. Launchers in the field
// trust only the old key (the test key); the next launcher package trusts the
// old and the new one. A release signed with the old key brings players that
// launcher, and from then on releases signed with the new key alone reach
// them.
TEST_F(LauncherSelfUpdate, KeyRotation_UpdatesToALauncherTrustingBothThenFollowsTheNewKey) {
  // Kept from before the first start, to show that the refused release left the launcher as it
  // was.
  const Files old_launcher = launcher_of(scene.package());
  scene.publish_release("1-0", 1, scene.next_package(), PALLION_TEST_NEXT_KEY_PEM);
  scene.serve();

  ProcessResult refused = start_launcher();
  EXPECT_EQ(refused.exit_code, 1) << "today's launcher does not know the new key";
  EXPECT_EQ(parse_json_text(read_file_text(scene.work() / "last-error.json"))["message"],
            "Não foi possível validar a assinatura da atualização.");
  EXPECT_EQ(launcher_of(scene.package()), old_launcher);
  EXPECT_FALSE(fs::exists(scene.install() / "PLXClient.exe"));

  // The same version and sequence can be published again, because the refused run installed
  // nothing.
  scene.publish_release("1-0", 1, scene.next_package());  // the old key
  ProcessResult handed_over = start_launcher();
  EXPECT_EQ(handed_over.exit_code, 0) << handed_over.err;
  wait_for_restarted_run();
  EXPECT_EQ(launcher_of(scene.package()), launcher_of(scene.next_package()));
  expect_game_installed();

  // The changed file lets the checks below tell 1-1 from 1-0 by the installed content, not only by
  // the recorded version.
  write_file(scene.game() / "duskwander" / "map.txt", "duskwander, second edition\n");
  scene.publish_release("1-1", 2, scene.next_package(), PALLION_TEST_NEXT_KEY_PEM);
  // The announced launcher is the one already in place, so this process updates the game itself
  // and its records can be read at once.
  ProcessResult followed = start_launcher();
  EXPECT_EQ(followed.exit_code, 0) << read_file_text(scene.work() / "last-error.json");
  EXPECT_EQ(parse_json_text(read_file_text(scene.work() / "last-result.json"))["version"], "1-1");
  EXPECT_EQ(read_file_text(scene.install() / "duskwander" / "map.txt"),
            "duskwander, second edition\n");
  EXPECT_EQ(launcher_of(scene.package()), launcher_of(scene.next_package()));
}

// A mirror that replays the head of an older release, still within its
// expiry, gets no launcher of that release swapped in: the run fails as the
// game update would, before the launcher archive is asked for.
TEST_F(LauncherSelfUpdate, AnOlderReleasesHeadSwapsInNoLauncher) {
  const Files old_launcher = launcher_of(scene.package());
  // The older release is published first, as it was, and its head kept: the
  // publisher refuses to make an older release after a newer one.
  scene.publish_release("1-0", 1, scene.next_package());
  std::map<fs::path, std::string> older_head;
  for (const char* name : {"latest.json", "latest.json.gz"}) {
    const fs::path file = scene.origin_dir() / "launcher" / name;
    older_head[file] = read_file_text(file);
  }
  scene.publish_release("1-1", 2);
  NginxOrigin& nginx = scene.serve();
  ProcessResult installed = start_launcher();
  ASSERT_EQ(installed.exit_code, 0) << read_file_text(scene.work() / "last-error.json");

  for (const auto& [file, bytes] : older_head) write_file(file, bytes);
  nginx.clear_log();
  ProcessResult replayed = start_launcher();
  EXPECT_EQ(replayed.exit_code, 1);
  EXPECT_EQ(parse_json_text(read_file_text(scene.work() / "last-error.json"))["message"],
            "O servidor informou uma versão anterior à instalada.");
  EXPECT_EQ(served_uris(nginx), (std::vector<std::string>{"/updates/launcher/latest.json"}));
  EXPECT_EQ(launcher_of(scene.package()), old_launcher);
  EXPECT_FALSE(fs::exists(scene.work() / "launcher-attempt.json"));
  EXPECT_TRUE(stage_folders(scene.work()).empty());
}

// Each round offers an archive with one bad member under a validly signed head, so the refusal has
// to come from the member itself.
TEST_F(LauncherSelfUpdate, AHostileLauncherArchiveIsRefusedAndWritesNothingOutside) {
  // This publishes the manifest and archive of 1-0, so a game could be installed; its absence
  // later is then a result of the refusal. The head is replaced in each round.
  scene.publish_release("1-0", 1);
  scene.serve();
  // The names climb out of the folder, name a drive and start at the root. The last member is a
  // symbolic link: its Unix mode sits in the upper 16 bits of the attributes and its content is
  // the link's target.
  const RawMember hostile[] = {
      {.name = "../x", .content = "x"},
      {.name = "C:a.dll", .content = "x"},
      {.name = "/_launcher/a", .content = "x"},
      {.name = "_launcher/link",
       .content = "../../../x",
       .external_attributes = (zip::UNIX_SYMLINK | 0777) << 16},
  };
  for (const RawMember& member : hostile) {
    // An ordinary member comes first, so the bad one is not simply the first entry of the archive.
    std::string zip = build_zip({{.name = "_launcher/a.dll", .content = "a"}, member}).bytes;
    write_file_bytes(scene.origin_dir() / "launchers" / "hostile.zip", zip);
    Json head = Json::object();
    head["protocol"] = 2;
    head["version"] = "1-0";
    head["sequence"] = 1;
    head["manifest"] = scene.origin_url() + "manifests/1-0.json";
    // Size and SHA-256 match the archive, which rules out a damaged download as the cause of the
    // error.
    head["launcher"] = {{"url", scene.origin_url() + "launchers/hostile.zip"},
                        {"bytes", zip.size()},
                        {"sha256", sha256_hex(zip)},
                        {"digest", std::string(64, 'd')}};
    scene.sign_into_origin("launcher/latest.json", compact_json(head));
    // All rounds announce the same digest, so without this the earlier ones could count towards
    // the limit of two attempts and a later archive might not be tried.
    fs::remove(scene.work() / "launcher-attempt.json");

    ProcessResult run = start_launcher();
    // The refusal comes from the started launcher itself, before any hand-over, so there is no
    // restarted run to wait for.
    EXPECT_EQ(run.exit_code, 1) << member.name;
    Json error = parse_json_text(read_file_text(scene.work() / "last-error.json"));
    EXPECT_EQ(error["message"], "Arquivo inesperado no launcher recebido.") << member.name;
    EXPECT_TRUE(stage_folders(scene.work()).empty()) << member.name;
    EXPECT_FALSE(fs::exists(scene.install() / "PLXClient.exe")) << "the game waits";
  }
  // These are places where a stray file could land. From a stage folder under work(), "../x" is
  // work()/x, while the link's "../../../x", seen from the stage's _launcher folder, is
  // install()/x.
  EXPECT_FALSE(fs::exists(scene.root() / "x"));
  EXPECT_FALSE(fs::exists(scene.install() / "x"));
  EXPECT_FALSE(fs::exists(scene.work() / "x"));
  EXPECT_FALSE(fs::exists(scene.package() / "x"));
}

}  // namespace
}  // namespace pallion::testbench
