// SIGKILL at random moments of the self-update swap: every process of the
// chain (the old launcher, the staged one swapping, the restarted one) dies
// at once. The next start of the launcher must find a whole launcher, both
// parts old or both new, never one of each; a normal run then finishes the
// update with the new launcher byte for byte. Every other kill falls in the
// last attempt that the launcher allows itself for an announced launcher,
// after which no later run stages it again: what the start makes of the
// folder then stays for good.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "engine/launcher_digest.hpp"
#include "launcher_chain.hpp"
#include "launcher_package.hpp"
#include "platform/process.hpp"
#include "release_tree.hpp"
#include "stress_kills.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Launcher = std::map<std::string, std::string>;

class CrashSafetySwap : public testing::Test {
 protected:
  void SetUp() override {
    scene.make_sample_game();
    scene.make_next_package();
    // The two packages differ in both parts, so that a kill between the
    // parts' moves shows as a mix.
    write_file_bytes(scene.next_package() / "_launcher" / "release-notes.txt",
                     "the next launcher\n");
    scene.publish_release("1-0", 1, scene.next_package());
    scene.serve();
    copy_tree(scene.package(), old_package());
    old_parts = launcher_of(scene.package());
    new_parts = launcher_of(scene.next_package());
    announced = launcher_digest(scene.next_package());
    // A mix of the two shows as neither.
    ASSERT_NE(old_parts.at("Pallion.exe"), new_parts.at("Pallion.exe"));
    ASSERT_FALSE(old_parts.contains("_launcher/release-notes.txt"));
  }

  fs::path old_package() const { return scene.root() / "old-package"; }

  std::vector<std::string> args() const {
    return {"--no-launch", "--install-dir", scene.install().string()};
  }

  // The old launcher back in its folder, and nothing in the work folder of
  // an earlier self-update: no stage, no part file, no attempt counted, or,
  // for the last attempt, one attempt counted already.
  void prepare(bool last_attempt) const {
    fs::remove_all(scene.package());
    copy_tree(old_package(), scene.package());
    if (fs::exists(scene.work()))
      for (const auto& entry : fs::directory_iterator(scene.work()))
        if (entry.path().filename().string().starts_with("launcher")) fs::remove_all(entry.path());
    if (last_attempt)
      write_file_bytes(scene.work() / "launcher-attempt.json",
                       "{\"digest\":\"" + announced + "\",\"count\":1}");
  }

  // Starts the old launcher and waits for its end, by which it has handed
  // over to the staged one; gives when that was.
  Clock::time_point hand_over(int kill) const {
    platform::ChildProcess first = platform::ChildProcess::start(
        {.program = scene.package() / "Pallion.exe", .args = args(), .output_file = "/dev/null"});
    const int code = LauncherChain::wait_for(static_cast<pid_t>(first.pid()));
    EXPECT_EQ(code, 0) << "kill " << kill << ": the old launcher failed";
    EXPECT_TRUE(chain.swapping() || !chain.launchers().empty())
        << "kill " << kill << ": no staged launcher started";
    return Clock::now();
  }

  // How long the staged launcher takes, from the hand-over to its own end,
  // in a run that nothing stops.
  Clock::duration swap_span() {
    prepare(false);
    const Clock::time_point began = hand_over(-1);
    for (pid_t pid : chain.launchers()) LauncherChain::wait_for(pid);
    const Clock::duration span = Clock::now() - began;
    chain.wait_all();
    EXPECT_EQ(launcher_of(scene.package()), new_parts);
    return span;
  }

  // A run of the launcher as the player starts it, with everything it
  // starts in turn.
  int start_and_wait_for_chain(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> all = args();
    all.insert(all.end(), extra.begin(), extra.end());
    const int code = scene.launcher(all).exit_code;
    chain.wait_all();
    return code;
  }

  LauncherScene scene;
  LauncherChain chain;
  Launcher old_parts, new_parts;
  std::string announced;
};

TEST_F(CrashSafetySwap, KilledSelfUpdatesLeaveAWholeLauncherAndComplete) {
  // The first run installs the game, so that later runs only update the
  // launcher and the kills fall in the swap.
  const Clock::duration span = swap_span() * 11 / 10;
  std::mt19937 random(20261216);
  int tried = stress_kills(), while_swapping = 0, inconsistent = 0;
  for (int i = 0; i < tried; ++i) {
    const bool last_attempt = i % 2 == 1;
    prepare(last_attempt);
    const Clock::time_point began = hand_over(i);
    std::uniform_int_distribution<Clock::rep> pick(0, span.count());
    std::this_thread::sleep_until(began + Clock::duration(pick(random)));
    while_swapping += chain.swapping();
    chain.kill_all();
    // A run that may not stage the launcher again: what its start makes of
    // the folder is what the player keeps when this was the last attempt.
    const bool started = start_and_wait_for_chain({"--skip-launcher-update"}) == 0;
    const Launcher after_start = launcher_of(scene.package());
    const bool whole = after_start == old_parts || after_start == new_parts;
    const bool completed = start_and_wait_for_chain() == 0 &&
                           launcher_of(scene.package()) == (last_attempt ? after_start : new_parts);
    if (!started || !whole || !completed) {
      ++inconsistent;
      ADD_FAILURE() << "kill " << i << (last_attempt ? " (last attempt)" : "") << ": started "
                    << started << ", whole " << whole << ", completed " << completed;
    }
  }
  std::cout << "crash safety, self-update swap: " << tried << " kills tried (" << while_swapping
            << " while the staged launcher ran), " << inconsistent
            << " installations inconsistent\n";
}

}  // namespace
}  // namespace pallion::testbench
