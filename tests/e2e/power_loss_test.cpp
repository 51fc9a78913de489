// Power cuts at random moments of real runs of the packaged launcher. The
// install folder (and, for the self-update, the launcher itself) lies on an
// ext4 file system in an image; at the chosen moment the file system is shut
// down without flushing its journal, which drops every write that was not
// forced to storage, then unmounted and mounted again, as at the next boot.
// A run that can only recover (the feed head hidden) must then leave exactly
// one release, byte for byte, the player's own file untouched and a launcher
// that starts; a normal run must then complete. `./run test` tries a few
// cuts per scenario when it runs as root; `./run powerloss` sets
// PALLION_POWERLOSS_CUTS for hundreds. A SIGKILL keeps the page cache, so
// only a cut like this shows what reaches storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "launcher_chain.hpp"
#include "launcher_package.hpp"
#include "platform/process.hpp"
#include "release_tree.hpp"
#include "support/disk_image.hpp"
#include "support/json_text.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const PLAYER_FILE = "screenshots/mine.txt";

// How many cuts each scenario tries: a few in `./run test`, as many as
// PALLION_POWERLOSS_CUTS asks under `./run powerloss`.
int power_cuts() {
  const char* value = std::getenv("PALLION_POWERLOSS_CUTS");
  if (!value) return 2;
  int cuts = 0;
  std::from_chars(value, value + std::strlen(value), cuts);
  return std::max(1, cuts);
}

// The cut moments come from a seed that each run prints, so that a failing
// sequence can be tried again with PALLION_POWERLOSS_SEED.
unsigned power_cut_seed(const std::string& name) {
  if (const char* value = std::getenv("PALLION_POWERLOSS_SEED")) {
    unsigned seed = 0;
    std::from_chars(value, value + std::strlen(value), seed);
    return seed;
  }
  return static_cast<unsigned>(std::hash<std::string>{}(name));
}

// The version that a state file names, for the failure message.
std::string state_version(const fs::path& state) {
  if (!fs::exists(state)) return "no state file";
  const Json value = parse_json_text(read_file_text(state));
  const auto version = value.find("version");
  return version != value.end() && version->is_string() ? version->get<std::string>()
                                                        : "no version";
}

// Which of the names differ between two trees, a few of them, for the
// failure message.
std::string differences(const Tree& now, const Tree& wanted) {
  std::string names;
  int listed = 0;
  auto note = [&](const std::string& name, const char* how) {
    if (listed++ < 8) names += "\n    " + name + " (" + how + ")";
  };
  for (const auto& [name, bytes] : wanted) {
    const auto found = now.find(name);
    if (found == now.end())
      note(name, "missing");
    else if (found->second != bytes)
      note(name, "different");
  }
  for (const auto& entry : now)
    if (!wanted.contains(entry.first)) note(entry.first, "extra");
  return names;
}

class PowerLoss : public testing::Test {
 protected:
  void SetUp() override {
    if (auto why = DiskImage::unavailable(FileSystem::ext4)) GTEST_SKIP() << *why;
    image = std::make_unique<DiskImage>(FileSystem::ext4, scene.root() / "disk.img",
                                        scene.root() / "disk", image_mib());
  }

  // Room for the game and, in the self-update, the launcher three times over
  // (in place, staged, and copied in beside itself): a sanitizer build's
  // launcher is twice a debug build's.
  int image_mib() const {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(scene.package()))
      if (entry.is_regular_file()) bytes += entry.file_size();
    return 128 + 4 * static_cast<int>(bytes >> 20);
  }

  fs::path install() const { return image->root() / "install"; }

  std::vector<std::string> args(std::vector<std::string> extra = {}) const {
    std::vector<std::string> all = {"--no-launch", "--install-dir", install().string()};
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
  }

  // A run as the player starts it, with whatever it starts in turn; one
  // that fails says why, unless failing is what it is for.
  int run(std::vector<std::string> extra = {}, bool may_fail = false) const {
    return run_for_output(std::move(extra), may_fail).exit_code;
  }

  ProcessResult run_for_output(std::vector<std::string> extra = {}, bool may_fail = false) const {
    std::vector<std::string> command = {(launcher_folder / "Pallion.exe").string()};
    for (const std::string& arg : args(std::move(extra))) command.push_back(arg);
    const ProcessResult result = run_process(command);
    chain.wait_all();
    if (result.exit_code != 0 && !may_fail) {
      const fs::path record = install() / ".kvx-update" / "last-error.json";
      std::cerr << "the run ended with " << result.exit_code << ":\n"
                << result.err << (fs::exists(record) ? read_file_text(record) : "") << "\n";
    }
    return result;
  }

  // Recovery only: without the feed head a run can do nothing but finish
  // or undo what the cut interrupted, which it does before asking for it.
  int recovery_only_run() const {
    const fs::path head = scene.origin_dir() / "launcher" / "latest.json";
    fs::rename(head, head.string() + ".hidden");
    const int code = run({"--skip-launcher-update"}, true);
    fs::rename(head.string() + ".hidden", head);
    return code;
  }

  // The starting state, forced to storage so that the cut cannot take it.
  void prepare() const {
    reset();
    write_file_bytes(install() / PLAYER_FILE, "mine");
    image->settle();
  }

  Clock::duration full_run_time() const {
    prepare();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(run(), 0);
    return Clock::now() - start;
  }

  // Starts a run and cuts the power `delay` later, or right after the run
  // and all it started have ended, then boots again. Gives whether a
  // launcher was still running at the cut.
  bool run_and_cut(std::optional<Clock::duration> delay) {
    const Clock::time_point start = Clock::now();
    platform::ChildProcess::start({.program = launcher_folder / "Pallion.exe",
                                   .args = args(),
                                   .output_file = scene.root() / "cut-run.out"});
    if (delay)
      std::this_thread::sleep_until(start + *delay);
    else
      chain.wait_all();
    const bool running = chain.running();
    image->cut();
    chain.kill_all();
    image->remount();
    return running;
  }

  // What must hold after a cut, checked after the recovery-only run.
  struct Outcome {
    bool one_release, player_kept, launcher_whole, completed;
    // What the state file said after the recovery, and how the normal run
    // left the installation when it did not complete.
    std::string detail;
  };

  void cut_repeatedly(const std::string& name, const std::vector<const Tree*>& allowed) {
    const Clock::duration span = full_run_time() * 11 / 10;
    const unsigned seed = power_cut_seed(name);
    std::cout << "power loss, " << name << ": seed " << seed << "\n";
    std::mt19937 random(seed);
    int tried = power_cuts(), during = 0, inconsistent = 0;
    for (int i = 0; i < tried; ++i) {
      prepare();
      // The first cut comes right after a run that ended well: what the
      // run's records vouch for must be on storage by then.
      std::uniform_int_distribution<Clock::rep> pick(0, span.count());
      const auto delay = i == 0 ? std::nullopt : std::optional(Clock::duration(pick(random)));
      during += run_and_cut(delay);
      const Outcome outcome = check(allowed);
      if (!outcome.one_release || !outcome.player_kept || !outcome.launcher_whole ||
          !outcome.completed) {
        ++inconsistent;
        ADD_FAILURE() << name << " cut " << i << ": one release " << outcome.one_release
                      << ", player file kept " << outcome.player_kept << ", launcher whole "
                      << outcome.launcher_whole << ", completed " << outcome.completed
                      << outcome.detail;
      }
    }
    std::cout << "power loss, " << name << ": " << tried << " cuts tried (" << during
              << " while the run was going), " << inconsistent << " installations inconsistent\n";
  }

  Outcome check(const std::vector<const Tree*>& allowed) const {
    Outcome outcome{};
    recovery_only_run();
    const Tree tree = read_tree(install(), {PLAYER_FILE});
    outcome.one_release =
        std::any_of(allowed.begin(), allowed.end(), [&](const Tree* t) { return *t == tree; });
    outcome.launcher_whole = launcher_whole();
    const fs::path state = install() / ".kvx-update" / "installed.json";
    outcome.detail = "\n  state after the recovery: " + state_version(state);
    const ProcessResult normal = run_for_output();
    const Tree completed = read_tree(install(), {PLAYER_FILE});
    outcome.completed = normal.exit_code == 0 && completed == final_tree &&
                        launcher_of(launcher_folder) == final_launcher;
    outcome.detail += "\n  the normal run printed: " + normal.out.substr(0, 400) +
                      "\n  names not as released:" + differences(completed, final_tree);
    outcome.player_kept = read_file_text(install() / PLAYER_FILE) == "mine";
    return outcome;
  }

  // Sets the scene's starting state up again (without the player's file).
  std::function<void()> reset;
  // Whether the launcher folder is one whole launcher after the recovery.
  std::function<bool()> launcher_whole = [] { return true; };

  // In this order, so that the chain's launchers are gone before the image
  // is unmounted, and the image before the scene's folder.
  LauncherScene scene;
  std::unique_ptr<DiskImage> image;
  LauncherChain chain;
  fs::path launcher_folder = scene.package();
  Tree final_tree, final_launcher = launcher_of(scene.package());
  const Tree nothing;
};

TEST_F(PowerLoss, CutFirstInstallsLeaveNothingOrTheRelease) {
  make_large_game(scene.game(), 150, 1);
  scene.publish_release("1-0", 1);
  scene.serve();
  final_tree = read_tree(scene.game());
  reset = [&] { fs::remove_all(install()); };
  cut_repeatedly("first install", {&nothing, &final_tree});
}

TEST_F(PowerLoss, CutIncrementalUpdatesLeaveOneReleaseAndComplete) {
  make_large_game(scene.game(), 150, 1);
  scene.publish_release("1-0", 1);
  const Tree v1 = read_tree(scene.game());
  scene.serve();
  reset = [&] { fs::remove_all(install()); };
  prepare();
  ASSERT_EQ(run(), 0);
  copy_tree(install(), scene.root() / "v1-install");
  // Changed files, a rebuilt pack, and one new content under two names,
  // which the update stages once and copies.
  change_large_game(scene.game(), 2);
  write_file_bytes(scene.game() / "duskwander" / "twin-a.bin", random_bytes(40000, 7));
  write_file_bytes(scene.game() / "duskwander" / "twin-b.bin", random_bytes(40000, 7));
  scene.publish_release("1-1", 2);
  final_tree = read_tree(scene.game());
  reset = [&] {
    fs::remove_all(install());
    copy_tree(scene.root() / "v1-install", install());
  };
  cut_repeatedly("incremental update", {&v1, &final_tree});
}

TEST_F(PowerLoss, CutSelfUpdatesLeaveOneWholeLauncherThatStarts) {
  scene.make_sample_game();
  scene.make_next_package();
  write_file_bytes(scene.next_package() / "_launcher" / "release-notes.txt", "the next launcher\n");
  scene.publish_release("1-0", 1, scene.next_package());
  scene.serve();
  final_tree = read_tree(scene.game());
  const Tree old_launcher = launcher_of(scene.package());
  final_launcher = launcher_of(scene.next_package());
  // The launcher lives on the cut file system too, beside the game it
  // installed; the runs only update the launcher.
  launcher_folder = image->root() / "launcher";
  reset = [&] { fs::remove_all(install()); };
  copy_tree(scene.package(), launcher_folder);
  prepare();
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(launcher_of(launcher_folder), final_launcher);
  copy_tree(install(), scene.root() / "installed");
  reset = [&] {
    fs::remove_all(install());
    copy_tree(scene.root() / "installed", install());
    for (const auto& entry : fs::directory_iterator(install() / ".kvx-update"))
      if (entry.path().filename().string().starts_with("launcher")) fs::remove_all(entry.path());
    fs::remove_all(launcher_folder);
    copy_tree(scene.package(), launcher_folder);
  };
  launcher_whole = [&] {
    const Tree now = launcher_of(launcher_folder);
    return now == old_launcher || now == final_launcher;
  };
  cut_repeatedly("self-update", {&final_tree});
}

}  // namespace
}  // namespace pallion::testbench
