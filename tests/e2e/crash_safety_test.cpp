#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "launcher_package.hpp"
#include "platform/process.hpp"
#include "release_tree.hpp"
#include "stress_kills.hpp"

// SIGKILL at random moments of real update runs of the packaged launcher.
// After each kill a run that can only recover (the feed head is hidden) must
// leave exactly one release installed, byte for byte, with the player's own
// files untouched; a normal run must then complete the update. `./run test`
// tries a few kills; `./run stress` sets PALLION_STRESS_KILLS for hundreds.
namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const PLAYER_FILE = "screenshots/mine.txt";

class CrashSafety : public testing::Test {
 protected:
  void SetUp() override {
    make_large_game(scene.game(), 150, 1);
    scene.publish_release("1-0", 1);
    v1 = read_tree(scene.game());
    scene.serve();
    ASSERT_EQ(run({}), 0);
    copy_tree(scene.install(), scene.root() / "v1-install");
    change_large_game(scene.game(), 2);
    scene.publish_release("1-1", 2);
    v2 = read_tree(scene.game());
  }

  std::vector<std::string> args(std::vector<std::string> extra) const {
    std::vector<std::string> all = {"--no-launch", "--install-dir", scene.install().string()};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }

  int run(std::vector<std::string> extra) const {
    return scene.launcher(args(std::move(extra))).exit_code;
  }

  // Starts the launcher and kills it after `delay` unless it ended first.
  // Gives whether the kill came before the end.
  bool run_and_kill(Clock::duration delay) const {
    auto child = platform::ChildProcess::start(
        {.program = scene.package() / "Pallion.exe", .args = args({}), .output_file = "/dev/null"});
    auto until = Clock::now() + delay;
    while (Clock::now() < until) {
      if (child.poll()) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    child.stop(true);
    return child.wait() == 128 + 9;
  }

  Clock::duration full_run_time(const std::function<void()>& prepare) const {
    prepare();
    auto start = Clock::now();
    EXPECT_EQ(run({}), 0);
    return Clock::now() - start;
  }

  // Recovery only: without the feed head the run can do nothing but finish
  // or undo an interrupted apply, which it does before asking for the head.
  Tree recovered_tree() const {
    const fs::path folder = scene.origin_dir() / "launcher";
    const fs::path hidden = scene.root() / "hidden-head";
    fs::rename(folder, hidden);
    EXPECT_EQ(run({"--skip-launcher-update"}), 1);
    fs::rename(hidden, folder);
    return read_tree(scene.install(), {PLAYER_FILE});
  }

  // One scenario: `prepare` sets the installation up before every run; the
  // recovered installation must be one of `allowed`.
  void kill_repeatedly(const std::string& name, const std::function<void()>& prepare,
                       const std::vector<const Tree*>& allowed) {
    Clock::duration span = full_run_time(prepare) * 11 / 10;
    std::mt19937 random(std::hash<std::string>{}(name));
    int tried = stress_kills(), killed = 0, inconsistent = 0;
    for (int i = 0; i < tried; ++i) {
      prepare();
      std::uniform_int_distribution<Clock::rep> pick(0, span.count());
      killed += run_and_kill(Clock::duration(pick(random)));
      Tree tree = recovered_tree();
      bool one_release =
          std::any_of(allowed.begin(), allowed.end(), [&](const Tree* t) { return *t == tree; });
      bool player_kept = read_file_text(scene.install() / PLAYER_FILE) == "mine";
      bool completed = run({}) == 0 && read_tree(scene.install(), {PLAYER_FILE}) == v2;
      if (!one_release || !player_kept || !completed) {
        ++inconsistent;
        ADD_FAILURE() << name << " kill " << i << ": one release " << one_release
                      << ", player file kept " << player_kept << ", completed " << completed;
      }
    }
    std::cout << "crash safety, " << name << ": " << tried << " kills tried (" << killed
              << " before the run ended), " << inconsistent << " installations inconsistent\n";
  }

  void player_file() const { write_file_bytes(scene.install() / PLAYER_FILE, "mine"); }

  LauncherScene scene;
  Tree v1, v2;
  const Tree nothing;
};

TEST_F(CrashSafety, KilledIncrementalUpdatesLeaveOneReleaseAndComplete) {
  kill_repeatedly("incremental",
                  [&] {
                    copy_tree(scene.root() / "v1-install", scene.install());
                    player_file();
                  },
                  {&v1, &v2});
}

TEST_F(CrashSafety, KilledFirstInstallsLeaveNothingOrTheReleaseAndComplete) {
  kill_repeatedly("first install",
                  [&] {
                    fs::remove_all(scene.install());
                    player_file();
                  },
                  {&nothing, &v2});
}

}  // namespace
}  // namespace pallion::testbench
