#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process_steps.hpp"
#include "engine/apply.hpp"
#include "engine/recover.hpp"
#include "platform/file_times.hpp"
#include "release_fixture.hpp"
#include "support/digest.hpp"
#include "support/temp_folder.hpp"

// A process killed in the middle of an apply, or of the recovery after it,
// really dies here: the test forks, the child works on a real installation
// and ends at a chosen step (or at a random moment, by SIGKILL), and the
// parent, like the next update run, recovers and compares the install folder
// byte for byte with the old release and the new one. The page cache
// survives a killed process, so this stands in for a power loss only as far
// as the journal's ordering goes; the forced writes cover the rest.
namespace pallion {
namespace {

namespace fs = std::filesystem;
using fixture::FileSet;

using fixture::finished;
using fixture::in_child;
using fixture::stop_at;
using fixture::stopped;
using fixture::with;

struct Releases {
  FileSet old_release, new_release, player_files;
};

// Files changed, kept, added in new folders and removed, with the player's
// own files among them.
Releases small_releases() {
  return {
      .old_release = {{"PLXClient.exe", "old client"},
                      {"client.json", "{}"},
                      {"_internal/a.dat", "old a"},
                      {"_internal/b.dat", "kept"},
                      {"_internal/sub/c.dat", "removed"},
                      {"duskwander/d.pak", "old d"}},
      .new_release = {{"PLXClient.exe", "new client"},
                      {"client.json", "{}"},
                      {"_internal/a.dat", "new a"},
                      {"_internal/b.dat", "kept"},
                      {"_internal/fresh/e.dat", "added"},
                      {"duskwander/d.pak", "new d"},
                      {"duskwander/f/g.pak", "added too"}},
      .player_files = {{"_internal/user.cfg", "mine"}, {"duskwander/save/1.sav", "saved"}},
  };
}

Releases large_releases() {
  Releases releases;
  releases.old_release["PLXClient.exe"] = "old client";
  releases.new_release["PLXClient.exe"] = "new client";
  for (int i = 0; i < 200; ++i) {
    const std::string name = "_internal/d" + std::to_string(i % 10) + "/f" + std::to_string(i);
    const std::string body(2048, static_cast<char>('a' + i % 26));
    if (i % 4 != 3) releases.old_release[name] = body + "old";
    if (i % 4 == 0) releases.new_release[name] = body + "new";
    if (i % 4 == 1) releases.new_release[name] = body + "old";
    if (i % 4 == 3) releases.new_release[name] = body + "added";
  }
  releases.player_files["duskwander/save/1.sav"] = "saved";
  return releases;
}

// One installation of the old release with the new one staged, fresh for
// every attempt.
struct Attempt {
  explicit Attempt(const Releases& r) : releases(r) {
    fixture::install_release(*updater, "v1", 1, releases.old_release);
    for (const auto& [name, content] : releases.player_files) {
      fixture::write_file_at(updater->root, name, content);
    }
    old_state = fixture::state_bytes(*updater);
    update = fixture::prepare_update(*updater, "v2", 2, releases.old_release, releases.new_release);
  }

  void apply_now(const StepHook& hook = {}) const {
    apply(*updater, update.release, update.changed, update.removed, update.stage, hook);
  }

  bool journal_left() const { return fs::exists(updater->work / "transaction.json"); }

  // After the recovery: exactly the old release with its state file, or, once
  // the apply had finished, exactly the new one with a state file for it.
  // Gives whether it was the new one.
  bool expect_old_or_new() const {
    EXPECT_FALSE(journal_left());
    const FileSet files = fixture::installed_files(*updater);
    if (files == with(releases.old_release, releases.player_files)) {
      EXPECT_EQ(fixture::state_bytes(*updater), old_state);
      return false;
    }
    EXPECT_EQ(files, with(releases.new_release, releases.player_files));
    expect_state_of_new_release();
    return true;
  }

  void expect_state_of_new_release() const {
    const Json state = Json::parse(fixture::state_bytes(*updater).value_or("null"));
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["version"], "v2");
    ASSERT_EQ(state["files"].size(), releases.new_release.size());
    auto entry = state["files"].begin();
    for (const auto& [name, content] : releases.new_release) {
      EXPECT_EQ(entry.key(), name);
      EXPECT_EQ(entry.value()["sha256"], sha256_hex(content));
      EXPECT_EQ(entry.value()["mtime"],
                platform::modified_time_ns(updater->path(updater->root, name)));
      ++entry;
    }
  }

  TempFolder temp;
  const Releases& releases;
  std::unique_ptr<Updater> updater = fixture::local_updater(temp.path() / "game");
  std::optional<std::string> old_state;
  fixture::PreparedUpdate update;
};

// Names that change from file to folder and back, beside the player's own.
Releases shape_changes(bool to_folder) {
  const FileSet files = {{"PLXClient.exe", "old client"},
                         {"duskwander/map", "a file"},
                         {"duskwander/keep.pak", "kept"}};
  const FileSet folders = {{"PLXClient.exe", "new client"},
                           {"duskwander/map/north.txt", "north"},
                           {"duskwander/map/deep/south.txt", "south"},
                           {"duskwander/keep.pak", "kept"}};
  return {.old_release = to_folder ? files : folders,
          .new_release = to_folder ? folders : files,
          .player_files = {{"duskwander/save/1.sav", "saved"}}};
}

// Release pairs with the fewest outcomes of each kind that stopping every
// step must meet (every move of an apply is a step of its own), and the
// fewest recoveries cut short that the recovery test must try.
struct Scenario {
  const char* name;
  Releases releases;
  int old_outcomes, new_outcomes, cut_recoveries;
};

std::vector<Scenario> scenarios() {
  return {
      {"files changed, added and removed", small_releases(), 8, 2, 10},
      {"a file becomes a folder", shape_changes(true), 3, 2, 4},
      {"a folder becomes a file", shape_changes(false), 3, 2, 4},
  };
}

TEST(ApplyCrash, KilledAfterAnyStep_RecoveryGivesTheOldOrTheNewRelease) {
  for (const Scenario& scenario : scenarios()) {
    int old_outcomes = 0;
    int new_outcomes = 0;
    for (int step = 1;; ++step) {
      SCOPED_TRACE(std::string(scenario.name) + ": apply stopped at step " + std::to_string(step));
      Attempt attempt(scenario.releases);
      const int status = in_child([&] { attempt.apply_now(stop_at(step)); });
      ASSERT_TRUE(stopped(status) || finished(status)) << "status " << status;
      recover(*attempt.updater);
      (attempt.expect_old_or_new() ? new_outcomes : old_outcomes) += 1;
      if (finished(status)) break;
    }
    EXPECT_GE(old_outcomes, scenario.old_outcomes) << scenario.name;
    EXPECT_GE(new_outcomes, scenario.new_outcomes) << scenario.name;
  }
}

// The steps of a whole apply at which its journal is on disk.
std::vector<int> journaled_steps(const Releases& releases) {
  Attempt attempt(releases);
  std::vector<int> steps;
  int calls = 0;
  attempt.apply_now([&] {
    ++calls;
    if (attempt.journal_left()) steps.push_back(calls);
  });
  return steps;
}

TEST(ApplyCrash, RecoveryKilledAfterAnyStep_IsFinishedByTheNextOne) {
  for (const Scenario& scenario : scenarios()) {
    const std::vector<int> steps = journaled_steps(scenario.releases);
    ASSERT_GE(steps.size(), 3u) << scenario.name;
    // After the first move the recovery has one file to put back; after the
    // new state file it has every move and the state file to undo.
    int cut_recoveries = 0;
    for (int apply_step : {steps[1], steps.back()}) {
      for (int recover_step = 1;; ++recover_step) {
        SCOPED_TRACE(std::string(scenario.name) + ": apply stopped at step " +
                     std::to_string(apply_step) + ", its recovery at step " +
                     std::to_string(recover_step));
        Attempt attempt(scenario.releases);
        ASSERT_TRUE(stopped(in_child([&] { attempt.apply_now(stop_at(apply_step)); })));
        ASSERT_TRUE(attempt.journal_left());
        const int status = in_child([&] { recover(*attempt.updater, stop_at(recover_step)); });
        ASSERT_TRUE(stopped(status) || finished(status)) << "status " << status;
        recover(*attempt.updater);
        EXPECT_FALSE(attempt.expect_old_or_new());
        if (finished(status)) break;
        ++cut_recoveries;
      }
    }
    EXPECT_GE(cut_recoveries, scenario.cut_recoveries) << scenario.name;
  }
}

TEST(ApplyCrash, KilledAtARandomMoment_RecoveryGivesTheOldOrTheNewRelease) {
  const Releases releases = large_releases();
  // How long a whole apply takes here, to aim the kills inside it.
  std::chrono::microseconds span{};
  {
    Attempt attempt(releases);
    const auto start = std::chrono::steady_clock::now();
    attempt.apply_now();
    span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> delay(0, span.count() * 5 / 4);
  int cut_short = 0;
  for (int round = 0; round < 10; ++round) {
    Attempt attempt(releases);
    const auto wait = std::chrono::microseconds(delay(random));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", killed after " + std::to_string(wait.count()) +
                 " us of " + std::to_string(span.count()));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        attempt.apply_now();
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(wait);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(finished(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
        << "status " << status;
    cut_short += attempt.journal_left() ? 1 : 0;
    recover(*attempt.updater);
    attempt.expect_old_or_new();
  }
  // Where the kills land varies with the machine's load; shown, not checked.
  std::cout << "killed with a journal on disk in " << cut_short << " of 10 rounds\n";
}

}  // namespace
}  // namespace pallion
