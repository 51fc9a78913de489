/*
 * Runs the packaged launcher without a window against a local nginx origin and checks three things
 * after each run: the installed files, the result or error report in the work folder, and the
 * requests the origin logged. A fixture publishes release 1-0 before each test; the test then
 * starts the origin, updates once to get a baseline installation, changes the game or the feed,
 * and runs the launcher again. The request log accumulates, so tests that count the second run's
 * requests clear it in between.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "launcher_package.hpp"
#include "support/durable_file.hpp"
#include "support/json_text.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

// Whether every file of the game folder is in the installation with the same
// bytes, and the installation holds no game file beyond them.
void expect_installation_equals_game(const LauncherScene& scene) {
  std::vector<std::string> game, installed;
  for (const auto& e : fs::recursive_directory_iterator(scene.game()))
    if (e.is_regular_file()) game.push_back(fs::relative(e.path(), scene.game()).generic_string());
  // Walks the whole installation but skips names starting with .kvx-update, since the launcher's
  // work folder has no counterpart in the game folder.
  for (const auto& e : fs::recursive_directory_iterator(scene.install())) {
    std::string name = fs::relative(e.path(), scene.install()).generic_string();
    if (e.is_regular_file() && name.rfind(".kvx-update", 0) != 0) installed.push_back(name);
  }
  // Directory iteration order is unspecified, so both lists are sorted before they are compared as
  // sequences.
  std::sort(game.begin(), game.end());
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, game);
  // The name check above does not stop the test, so contents are still compared after a mismatch
  // and each differing file is reported by name.
  for (const auto& name : game)
    EXPECT_EQ(read_file_text(scene.install() / name), read_file_text(scene.game() / name)) << name;
}

class HeadlessUpdate : public testing::Test {
 protected:
  void SetUp() override {
    scene.make_sample_game();
    scene.publish_release("1-0", 1);
  }
  // Expects success, and on failure prints the launcher's error output with its error report. A
  // run that should be refused has to call the launcher directly.
  ProcessResult update(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--no-launch", "--install-dir", scene.install().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult run = scene.launcher(args);
    EXPECT_EQ(run.exit_code, 0) << run.err << read_file_text(scene.work() / "last-error.json");
    return run;
  }
  Json last_result() { return parse_json_text(read_file_text(scene.work() / "last-result.json")); }
  std::vector<std::string> served_uris(const NginxOrigin& nginx) {
    std::vector<std::string> uris;
    for (const auto& r : nginx.served()) uris.push_back(r.uri);
    return uris;
  }
  LauncherScene scene;
};

TEST_F(HeadlessUpdate, FirstInstallComesFromTheWholeArchive) {
  NginxOrigin& nginx = scene.serve();
  update();
  expect_installation_equals_game(scene);
  auto uris = served_uris(nginx);
  ASSERT_EQ(uris.size(), 3u);
  EXPECT_EQ(uris[0], "/updates/launcher/latest.json");
  EXPECT_EQ(uris[1], "/updates/manifests/1-0.json");
  EXPECT_EQ(uris[2].rfind("/updates/archives/", 0), 0u);
  Json result = last_result();
  EXPECT_EQ(result["version"], "1-0");
  EXPECT_EQ(result["changed"], 9);
  // Looking members up by name cannot show their order; this prefix check pins version, changed
  // and downloaded as the first three.
  EXPECT_EQ(compact_json(result).find("{\"version\":\"1-0\",\"changed\":9,\"downloaded\":"), 0u);
  EXPECT_EQ(result["passed"], true);
  EXPECT_EQ(result["installDirectory"], scene.install().string());
}

TEST_F(HeadlessUpdate, IncrementalUpdateFetchesOnlyWhatChanged) {
  NginxOrigin& nginx = scene.serve();
  update();
  write_file(scene.game() / "duskwander" / "map.txt", "duskwander, second edition\n");
  write_file(scene.game() / "_internal" / "data" / "new.bin", "new file");
  fs::remove(scene.game() / "LEIA-ME.txt");
  scene.publish_release("1-1", 2);
  nginx.clear_log();
  update();
  expect_installation_equals_game(scene);
  auto served = nginx.served();
  ASSERT_EQ(served.size(), 4u);  // head, manifest, two objects
  EXPECT_EQ(served[0].uri, "/updates/launcher/latest.json");
  EXPECT_EQ(served[1].uri, "/updates/manifests/1-1.json");
  for (size_t i = 2; i < served.size(); ++i)
    EXPECT_EQ(served[i].uri.rfind("/updates/objects/", 0), 0u);
  // The edited map and the new file make 2; the removed LEIA-ME.txt is not counted, though it must
  // be gone from the installation.
  EXPECT_EQ(last_result()["changed"], 2);
  EXPECT_FALSE(fs::exists(scene.install() / "LEIA-ME.txt"));
}

TEST_F(HeadlessUpdate, AnUnchangedRunFetchesOnlyTheFeedHead) {
  NginxOrigin& nginx = scene.serve();
  update();
  nginx.clear_log();
  update();
  EXPECT_EQ(served_uris(nginx), (std::vector<std::string>{"/updates/launcher/latest.json"}));
  Json result = last_result();
  EXPECT_EQ(result["changed"], 0);
  EXPECT_EQ(result["downloaded"], 0);
}

TEST_F(HeadlessUpdate, RepairRestoresACorruptedFileOfTheRightLength) {
  NginxOrigin& nginx = scene.serve();
  update();
  fs::path terrain = scene.install() / "_internal" / "data" / "terrain.bin";
  // Taken before the overwrite, which would otherwise give the file a new time.
  auto when = fs::last_write_time(terrain);
  write_file(terrain, std::string(70000, 'X'));
  fs::last_write_time(terrain, when);  // the state file still vouches for it by time
  nginx.clear_log();
  update({"--repair"});
  expect_installation_equals_game(scene);
  EXPECT_EQ(last_result()["changed"], 1);
}

TEST_F(HeadlessUpdate, RangeRowsComeAsBytesOfTheArchive) {
  NginxOrigin& nginx = scene.serve();
  update();
  write_file(scene.game() / "client.json", R"({"server_url":"https://127.0.0.1:1/"})");
  write_file(scene.game() / "_internal" / "data" / "terrain.bin", std::string(70000, 'u'));
  // Publishes directly in order to pass the ranges row mode. Sequence 3 is above the installed 1,
  // so the release counts as newer.
  scene.publish({"release", "--key", PALLION_TEST_KEY_PEM, "--game", scene.game().string(),
                 "--version", "2-0", "--sequence", "3", "--origin-url", scene.origin_url(), "--out",
                 scene.origin_dir().string(), "--rows", "ranges"});
  nginx.clear_log();
  update();
  expect_installation_equals_game(scene);
  auto served = nginx.served();
  // Head and manifest come first, then two archive requests, matching the two files changed above.
  ASSERT_EQ(served.size(), 4u);
  for (size_t i = 2; i < served.size(); ++i) {
    EXPECT_EQ(served[i].uri.rfind("/updates/archives/", 0), 0u);
    // Status 206 means partial content, so a whole-archive download answered with 200 would fail
    // here.
    EXPECT_EQ(served[i].status, 206);
    EXPECT_EQ(served[i].range.rfind("bytes=", 0), 0u);
  }
}

TEST_F(HeadlessUpdate, AnOlderSequenceIsRefused) {
  scene.serve();
  update();
  // Sequence 0 is below the installed 1, which makes the replayed head a step back.
  scene.replay_older_head("0-9", 0);
  ProcessResult run = scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
  EXPECT_EQ(run.exit_code, 1);
  Json error = parse_json_text(read_file_text(scene.work() / "last-error.json"));
  EXPECT_EQ(error["message"], "O servidor informou uma versão anterior à instalada.");
  // The game folder still holds release 1-0, so equality shows that the refused run left the
  // installation as it was.
  expect_installation_equals_game(scene);
}

}  // namespace
}  // namespace pallion::testbench
