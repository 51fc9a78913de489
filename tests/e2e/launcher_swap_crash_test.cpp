// SIGKILL at random moments of the self-update swap: every process of the
// chain (the old launcher, the staged one swapping, the restarted one) dies
// at once, as in a power loss. The launcher's folder must then hold a whole
// runtime folder and a whole executable, each old or new, and the next run
// must finish the update with the new launcher byte for byte.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "engine/launcher_digest.hpp"
#include "launcher_package.hpp"
#include "platform/process.hpp"
#include "release_tree.hpp"
#include "stress_kills.hpp"
#include "support/digest.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ChainProcess {
  pid_t pid;
  bool swapping;  // the staged launcher in its swap finish mode
};

// The processes whose executable lies under root: the launchers of one
// scene, wherever in the chain they are.
std::vector<ChainProcess> chain_processes(const fs::path& root) {
  std::vector<ChainProcess> found;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  while (dirent* entry = ::readdir(proc.get())) {
    std::string_view name = entry->d_name;
    pid_t pid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc() || pid <= 0)
      continue;
    std::error_code error;
    fs::path exe = fs::read_symlink(fs::path("/proc") / entry->d_name / "exe", error);
    if (error || !exe.string().starts_with(root.string() + "/")) continue;
    std::string command = read_file_text(fs::path("/proc") / entry->d_name / "cmdline");
    found.push_back({pid, command.find("--finish-launcher-update") != std::string::npos});
  }
  return found;
}

// Kills the chain until none of it is left: a process may start another
// just before it dies.
void kill_chain(const fs::path& root) {
  for (int quiet = 0; quiet < 3;) {
    std::vector<ChainProcess> found = chain_processes(root);
    quiet = found.empty() ? quiet + 1 : 0;
    for (const ChainProcess& p : found) ::kill(p.pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool wait_for_chain_end(const fs::path& root, double seconds) {
  for (auto until = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < until;) {
    if (chain_processes(root).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A launcher folder's two parts by content: the executable's SHA-256 (empty
// when missing) and each runtime file's by relative name.
struct Parts {
  std::string exe;
  std::map<std::string, std::string> runtime;
  bool operator==(const Parts&) const = default;
};

Parts parts_of(const fs::path& folder) {
  Parts parts;
  if (fs::is_regular_file(folder / "Pallion.exe")) parts.exe = digest(folder / "Pallion.exe");
  for (const fs::path& file : launcher_files(folder))
    if (file.parent_path() != folder)
      parts.runtime[file.lexically_relative(folder).generic_string()] = digest(file);
  return parts;
}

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
    old_parts = parts_of(scene.package());
    new_parts = parts_of(scene.next_package());
    ASSERT_NE(old_parts.exe, new_parts.exe);
    ASSERT_NE(old_parts.runtime, new_parts.runtime);
  }

  fs::path old_package() const { return scene.root() / "old-package"; }

  std::vector<std::string> args() const {
    return {"--no-launch", "--install-dir", scene.install().string()};
  }

  // The old launcher back in its folder, and nothing in the work folder of
  // an earlier self-update: no stage, no part file, no attempt counted.
  void prepare() const {
    fs::remove_all(scene.package());
    copy_tree(old_package(), scene.package());
    if (!fs::exists(scene.work())) return;
    for (const auto& entry : fs::directory_iterator(scene.work()))
      if (entry.path().filename().string().starts_with("launcher")) fs::remove_all(entry.path());
  }

  platform::ChildProcess start() const {
    return platform::ChildProcess::start(
        {.program = scene.package() / "Pallion.exe", .args = args(), .output_file = "/dev/null"});
  }

  // Waits for the staged launcher to appear; gives when it did, or nothing
  // when the chain ended without one.
  std::optional<Clock::time_point> swap_start(platform::ChildProcess& first) const {
    for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
      if (swapping()) return Clock::now();
      if (first.poll() && chain_processes(scene.root()).empty()) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return std::nullopt;
  }

  bool swapping() const {
    for (const ChainProcess& p : chain_processes(scene.root()))
      if (p.swapping) return true;
    return false;
  }

  // Sleeps until the moment while reaping the first launcher as soon as it
  // ends: the staged one waits for it to be gone, and an unreaped child
  // still answers the probe.
  static void sleep_reaping(platform::ChildProcess& first, Clock::time_point until) {
    while (Clock::now() < until) {
      first.poll();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  // How long the staged launcher lives in a run that nothing stops.
  Clock::duration swap_span() const {
    prepare();
    platform::ChildProcess first = start();
    std::optional<Clock::time_point> began = swap_start(first);
    EXPECT_TRUE(began) << "no staged launcher started";
    while (swapping()) sleep_reaping(first, Clock::now() + std::chrono::microseconds(500));
    Clock::duration span = began ? Clock::now() - *began : std::chrono::seconds(1);
    first.wait();
    EXPECT_TRUE(wait_for_chain_end(scene.root(), 120));
    EXPECT_EQ(parts_of(scene.package()), new_parts);
    return span;
  }

  bool parts_whole() const {
    Parts now = parts_of(scene.package());
    return (now.exe == old_parts.exe || now.exe == new_parts.exe) &&
           (now.runtime == old_parts.runtime || now.runtime == new_parts.runtime);
  }

  bool recovered() const {
    ProcessResult run = scene.launcher(args());
    return run.exit_code == 0 && wait_for_chain_end(scene.root(), 120) &&
           parts_of(scene.package()) == new_parts;
  }

  LauncherScene scene;
  Parts old_parts, new_parts;
};

TEST_F(CrashSafetySwap, KilledSelfUpdatesLeaveWholePartsAndComplete) {
  // The first run installs the game, so that later runs only update the
  // launcher and the kills fall in the swap.
  Clock::duration span = swap_span() * 11 / 10;
  std::mt19937 random(20261216);
  int tried = stress_kills(), killed = 0, inconsistent = 0;
  for (int i = 0; i < tried; ++i) {
    prepare();
    platform::ChildProcess first = start();
    std::optional<Clock::time_point> began = swap_start(first);
    ASSERT_TRUE(began) << "kill " << i << ": no staged launcher started";
    std::uniform_int_distribution<Clock::rep> pick(0, span.count());
    sleep_reaping(first, *began + Clock::duration(pick(random)));
    killed += swapping();
    kill_chain(scene.root());
    first.wait();
    bool whole = parts_whole();
    bool completed = recovered();
    if (!whole || !completed) {
      ++inconsistent;
      ADD_FAILURE() << "kill " << i << ": parts whole " << whole << ", completed " << completed;
    }
  }
  std::cout << "crash safety, self-update swap: " << tried << " kills tried (" << killed
            << " while the staged launcher ran), " << inconsistent
            << " installations inconsistent\n";
}

}  // namespace
}  // namespace pallion::testbench
