#include "launcher/worker.hpp"

#include <gtest/gtest.h>

#include "support/symbolic_link.hpp"
#include "support/test_files.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "publish/commands.hpp"
#include "publish/signing_key.hpp"
#include "support/durable_file.hpp"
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
    write_game_script(0);
  }

  fs::path game() const { return dir.path() / "game"; }
  fs::path install() const { return dir.path() / "install"; }
  fs::path work_folder() const { return install() / ".kvx-update"; }

  // The game records its arguments and working folder, then exits with code.
  void write_game_script(int code) {
    write_file(game() / "PLXClient.exe",
               "#!/bin/sh\necho \"$PWD\" \"$@\" > \"$PWD/game-ran.txt\"\nexit " +
                   std::to_string(code) + "\n");
    fs::permissions(game() / "PLXClient.exe", fs::perms::owner_all);
  }

  void publish() {
    std::ostringstream out, err;
    int code = publish::run_publish(
        {"release", "--key", PALLION_TEST_KEY_PEM, "--game", game().string(), "--version", "1-0",
         "--sequence", "1", "--origin-url", origin.url("/updates/"), "--out",
         (dir.path() / "served" / "updates").string()},
        out, err);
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

  std::vector<WorkerEvent> drain() {
    std::vector<WorkerEvent> all;
    while (auto e = events.try_pop()) all.push_back(std::move(*e));
    return all;
  }

  TempFolder dir;
  testbench::Origin origin{{.root = dir.path() / "served"}};
  WorkerQueue events;
  CancelFlagPtr cancel = std::make_shared<CancelFlag>();
};

TEST_F(Worker, UpdatesThenStartsTheGameWithItsArgumentsUnderTheLock) {
  publish();
  work(setup(false));
  auto all = drain();
  ASSERT_GE(all.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<LaunchingEvent>(all[all.size() - 2]));
  ASSERT_TRUE(std::holds_alternative<DoneEvent>(all.back()));
  EXPECT_EQ(std::get<DoneEvent>(all.back()).result["version"], "1-0");
  EXPECT_EQ(testbench::read_file_text(install() / "game-ran.txt"),
            install().string() + " -fullscreen x y\n");
  EXPECT_TRUE(fs::exists(work_folder() / "last-result.json"));
}

TEST_F(Worker, AGameEndingWithAnErrorFailsTheRunAndKeepsTheUpdatesResult) {
  write_game_script(1);
  publish();
  work(setup(false));
  auto all = drain();
  ASSERT_TRUE(std::holds_alternative<ErrorEvent>(all.back()));
  EXPECT_EQ(std::get<ErrorEvent>(all.back()).message,
            "O jogo encerrou com erro. Consulte os relatórios do cliente.");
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
  EXPECT_TRUE(fs::exists(install() / "PLXClient.exe"));
}

TEST_F(Worker, ACancelledRunWritesNeitherRecord) {
  publish();
  cancel->set();
  work(setup(true));
  auto all = drain();
  ASSERT_TRUE(std::holds_alternative<CancelledEvent>(all.back()));
  EXPECT_EQ(std::get<CancelledEvent>(all.back()).text,
            "Atualização cancelada. Os arquivos baixados serão reaproveitados.");
  EXPECT_FALSE(fs::exists(work_folder() / "last-result.json"));
  EXPECT_FALSE(fs::exists(work_folder() / "last-error.json"));
}

TEST_F(Worker, ARedirectedWorkFolderIsRefusedAndNothingIsWrittenThroughIt) {
  fs::create_directories(install());
  fs::create_directories(dir.path() / "elsewhere");
  if (!testbench::make_directory_symlink(dir.path() / "elsewhere", work_folder()))
    GTEST_SKIP() << "no symbolic links here";
  work(setup(true));
  auto all = drain();
  ASSERT_TRUE(std::holds_alternative<ErrorEvent>(all.back()));
  EXPECT_EQ(std::get<ErrorEvent>(all.back()).message, "Pasta de atualização redirecionada.");
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

}  // namespace
}  // namespace pallion::launcher
