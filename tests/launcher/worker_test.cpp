#include "launcher/worker.hpp"

#include <gtest/gtest.h>

#include "support/symbolic_link.hpp"
#include "support/test_files.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "launcher/headless.hpp"
#include "publish/commands.hpp"
#include "publish/envelope.hpp"
#include "publish/signing_key.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"
#include "support/json_text.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;

// A release published with the publisher's own command into a folder that
// the workbench origin serves, and a worker pointed at it.
class Worker : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game() / "_internal");
    write_file(game() / "_internal" / "data.bin", "data");
    // The default game exits with 0. A test that wants another exit code rewrites the script
    // before publish(), since the release holds the files as they are at that moment.
    write_game_script(0);
  }

  fs::path game() const { return dir.path() / "game"; }
  fs::path install() const { return dir.path() / "install"; }
  fs::path work_folder() const { return install() / ".kvx-update"; }

  // The game records its arguments and working folder, then exits with code.
  void write_game_script(int code) {
    // The report goes into the working folder, so finding it in the install folder also shows
    // where the game was started.
    write_file(game() / "PLXClient.exe",
               "#!/bin/sh\necho \"$PWD\" \"$@\" > \"$PWD/game-ran.txt\"\nexit " +
                   std::to_string(code) + "\n");
    // Makes the script executable in the source folder, before it is published.
    fs::permissions(game() / "PLXClient.exe", fs::perms::owner_all);
  }

  void publish() {
    std::ostringstream out, err;
    // The output folder, served/updates, and the URL path /updates/ name the same place, because
    // the origin's root is the served folder.
    int code = publish::run_publish(
        {"release", "--key", PALLION_TEST_KEY_PEM, "--game", game().string(), "--version", "1-0",
         "--sequence", "1", "--origin-url", origin.url("/updates/"), "--out",
         (dir.path() / "served" / "updates").string()},
        out, err);
    // Shows the command's error text when publishing fails, which would otherwise surface later as
    // a puzzling download error.
    ASSERT_EQ(code, 0) << err.str();
  }

  WorkerSetup setup(bool no_launch) {
    return WorkerSetup{
        .folder = install(),
        .no_launch = no_launch,
        .game_args = {"-fullscreen", "x y"},
        .events = &events,
        .cancel = cancel,
        .updater = {.origin = origin.url("/updates/"),
                    .feed = origin.url("/updates/launcher/latest.json"),
                    .key = publish::SigningKey::load(PALLION_TEST_KEY_PEM).raw_public(),
                    .ca_bundle = testbench::Certificates::shared().ca_pem},
    };
  }

  // A release written by hand: the client and one stored object of `size`
  // zero bytes, served from a sparse file so that only the download itself
  // costs time and disk.
  void publish_zeros(std::uint64_t size) {
    const fs::path served = dir.path() / "served" / "updates";
    for (const char* folder : {"objects", "manifests", "launcher"})
      fs::create_directories(served / folder);
    write_file(served / "objects" / "client", "#!/bin/sh\n");
    std::ofstream(served / "objects" / "zeros").close();
    // Extending an empty file this way makes it read as zeros without writing them, so a gibibyte
    // takes hardly any disk.
    fs::resize_file(served / "objects" / "zeros", size);
    Sha256 zeros;
    const std::string block(1 << 20, '\0');
    // Hashes whole blocks of 1 MiB, so size must be a multiple of 1048576; otherwise more zeros
    // would be hashed than are served. For 2^30 bytes the loop runs 1024 times.
    for (std::uint64_t at = 0; at < size; at += block.size()) zeros.update(block);
    // The objects are stored as plain copies of the files, so one hash and one byte count serve
    // for both the file and its object.
    auto row = [&](const char* path, const std::string& sha, std::uint64_t bytes,
                   const char* object) {
      return Json{{"path", path},        {"sha256", sha},
                  {"size", bytes},       {"object", origin.url("/updates/objects/") + object},
                  {"objectSize", bytes}, {"method", 0}};
    };
    Json manifest = {{"version", "1-0"}, {"sequence", 1}, {"protocol", 2}};
    // The script text "#!/bin/sh" with its line feed is 10 bytes long, and the size given here
    // must match it.
    manifest["files"] = {row("PLXClient.exe", sha256_hex("#!/bin/sh\n"), 10, "client"),
                         row("_internal/zeros.bin", zeros.hex(), size, "zeros")};
    Json head = {{"protocol", 2},
                 {"version", "1-0"},
                 {"sequence", 1},
                 {"manifest", origin.url("/updates/manifests/1-0.json")}};
    const auto key = publish::SigningKey::load(PALLION_TEST_KEY_PEM);
    // Both documents are sealed with the test key. The head names the manifest by URL, so the file
    // name here must match the one in that URL.
    write_file(served / "manifests" / "1-0.json", publish::seal(compact_json(manifest), key));
    write_file(served / "launcher" / "latest.json", publish::seal(compact_json(head), key));
  }

  std::vector<WorkerEvent> drain() {
    // Takes events until the queue is empty and does not wait for more, so it is meant to be
    // called after work has returned.
    std::vector<WorkerEvent> all;
    while (auto e = events.try_pop()) all.push_back(std::move(*e));
    return all;
  }

  // Declared before the origin, which takes its root from this path. Members are destroyed in
  // reverse order, so the origin is gone before its folder is deleted.
  TempFolder dir;
  testbench::Origin origin{{.root = dir.path() / "served"}};
  WorkerQueue events;
  CancelFlagPtr cancel = std::make_shared<CancelFlag>();
};

TEST_F(Worker, UpdatesThenStartsTheGameWithItsArgumentsUnderTheLock) {
  publish();
  work(setup(false));
  auto all = drain();
  // Guards the index below: at least one event from the update has to come before the launching
  // and done events.
  ASSERT_GE(all.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<LaunchingEvent>(all[all.size() - 2]));
  ASSERT_TRUE(std::holds_alternative<DoneEvent>(all.back()));
  EXPECT_EQ(std::get<DoneEvent>(all.back()).result["version"], "1-0");
  // The file exists as soon as work returns, because the worker waits for the game to end. The
  // script's echo drops the quoting of "x y".
  EXPECT_EQ(testbench::read_file_text(install() / "game-ran.txt"),
            install().string() + " -fullscreen x y\n");
  EXPECT_TRUE(fs::exists(work_folder() / "last-result.json"));
}

TEST_F(Worker, AGameEndingWithAnErrorFailsTheRunAndKeepsTheUpdatesResult) {
  // Must come before publish(), so that the failing script is the one that gets installed.
  write_game_script(1);
  publish();
  work(setup(false));
  auto all = drain();
  ASSERT_TRUE(std::holds_alternative<ErrorEvent>(all.back()));
  EXPECT_EQ(std::get<ErrorEvent>(all.back()).message,
            "O jogo encerrou com erro. Consulte os relatórios do cliente.");
  // The update itself succeeded before the game failed, so its result stays on record beside the
  // error.
  EXPECT_TRUE(fs::exists(work_folder() / "last-result.json"));
  EXPECT_NE(
      testbench::read_file_text(work_folder() / "last-error.json").find("O jogo encerrou com erro"),
      std::string::npos);
}

TEST_F(Worker, NoLaunchNeverStartsTheGame) {
  publish();
  work(setup(true));
  auto all = drain();
  EXPECT_TRUE(std::holds_alternative<DoneEvent>(all.back()));
  for (const auto& e : all) EXPECT_FALSE(std::holds_alternative<LaunchingEvent>(e));
  EXPECT_FALSE(fs::exists(install() / "game-ran.txt"));
  // The client is installed all the same; only the start is left out.
  EXPECT_TRUE(fs::exists(install() / "PLXClient.exe"));
}

TEST_F(Worker, ACancelledRunWritesNeitherRecord) {
  publish();
  // The flag is set before the run begins, so the worker meets it at its first check and the
  // outcome does not depend on timing.
  cancel->set();
  work(setup(true));
  auto all = drain();
  ASSERT_TRUE(std::holds_alternative<CancelledEvent>(all.back()));
  EXPECT_EQ(std::get<CancelledEvent>(all.back()).text,
            "Atualização cancelada. Os arquivos baixados serão reaproveitados.");
  // A cancelled run is neither a success nor a failure, so it leaves both records unwritten.
  EXPECT_FALSE(fs::exists(work_folder() / "last-result.json"));
  EXPECT_FALSE(fs::exists(work_folder() / "last-error.json"));
}

// A headless run drains its queue only when it has ended, so whatever the
// engine reports would wait there: one event per body piece of a first
// install of many GiB. Progress that nobody has seen is only the latest.
TEST_F(Worker, AHeadlessRunOfAGibibyteLeavesOnlyTheLatestProgressQueued) {
  const std::uint64_t size = std::uint64_t{1} << 30;
  publish_zeros(size);
  work(setup(true));
  auto all = drain();
  // One progress event and the final one: a newer progress event has replaced the waiting one
  // instead of joining it.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ProgressEvent>(all[0]));
  ASSERT_TRUE(std::holds_alternative<DoneEvent>(all[1]));
  // The 10 extra bytes are the client script from publish_zeros.
  EXPECT_EQ(std::get<DoneEvent>(all[1]).result["downloaded"], size + 10);
  EXPECT_EQ(fs::file_size(install() / "_internal" / "zeros.bin"), size);
}

// A folder whose name is not UTF-8 (bytes of another code page) is still
// recorded, and the run is the success it was.
TEST_F(Worker, AFolderNameThatIsNotUtf8IsRecordedAndTheRunSucceeds) {
  publish();
  WorkerSetup odd = setup(true);
  // The two escaped bytes are not valid UTF-8 here: each would begin a longer sequence, but no
  // continuation byte follows.
  odd.folder = dir.path() / "jogo\xe7\xe3o";
  work(odd);
  auto all = drain();
  ASSERT_TRUE(std::holds_alternative<DoneEvent>(all.back()));
  Json recorded =
      parse_json_text(testbench::read_file_text(odd.folder / ".kvx-update" / "last-result.json"));
  // Each invalid byte became one replacement character, so the path can be stored as JSON text.
  // The record is found under the real folder name, with its original bytes.
  EXPECT_EQ(recorded["installDirectory"], (dir.path() / "jogo\uFFFD\uFFFDo").string());
  EXPECT_EQ(recorded["passed"], true);
}

// The check answers for the release the update would take: a head older
// than the installed release, which the update refuses as a rollback, fails
// the check with the same message and exit code 1 instead of "passed". A
// head of the installed sequence passes.
TEST_F(Worker, ACheckOfAHeadOlderThanTheInstalledReleaseFails) {
  publish();
  WorkerSetup check = setup(true);
  check.check_only = true;
  fs::create_directories(work_folder());
  struct Case {
    const char* state;
    int exit_code;
  } cases[] = {
      {R"({"version":"2-0","sequence":2,"files":{}})", 1},
      {R"({"version":"1-0","sequence":1,"files":{}})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    fs::remove(work_folder() / "last-result.json");
    fs::remove(work_folder() / "last-error.json");
    write_file(work_folder() / "installed.json", c.state);
    EXPECT_EQ(run_headless(check, false), c.exit_code);
    EXPECT_EQ(fs::exists(work_folder() / "last-result.json"), c.exit_code == 0);
    EXPECT_EQ(fs::exists(work_folder() / "last-error.json"), c.exit_code != 0);
    if (c.exit_code == 0 || !fs::exists(work_folder() / "last-error.json")) continue;
    Json error = parse_json_text(testbench::read_file_text(work_folder() / "last-error.json"));
    EXPECT_EQ(error["message"], "O servidor informou uma versão anterior à instalada.");
  }
  EXPECT_FALSE(fs::exists(install() / "PLXClient.exe"));
}

TEST_F(Worker, ARedirectedWorkFolderIsRefusedAndNothingIsWrittenThroughIt) {
  fs::create_directories(install());
  fs::create_directories(dir.path() / "elsewhere");
  // The work folder is now a link to a folder elsewhere, made before the run so that the worker
  // finds it in place.
  if (!testbench::make_directory_symlink(dir.path() / "elsewhere", work_folder()))
    GTEST_SKIP() << "no symbolic links here";
  work(setup(true));
  auto all = drain();
  ASSERT_TRUE(std::holds_alternative<ErrorEvent>(all.back()));
  EXPECT_EQ(std::get<ErrorEvent>(all.back()).message, "Pasta de atualização redirecionada.");
  // Not even the error record may be written, since its path leads through the link.
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

}  // namespace
}  // namespace pallion::launcher
