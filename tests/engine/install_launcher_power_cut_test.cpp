// The power cut at each step of a launcher swap, and at each step of the
// repair that the next start of the launcher runs after one: the launcher's
// folder lies on an ext4 image that is shut down without flushing its
// journal at the chosen step, which drops whatever was not forced to
// storage, then mounted again as at the next boot. The start's repair must
// then leave exactly the old launcher or the new one, byte for byte, with
// nothing of the swap beside it, and a later swap must still go through. A
// killed process keeps the page cache; only a cut like this shows what the
// swap's forced writes vouch for. Mounting needs root; the tests skip
// without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine/install_launcher.hpp"
#include "engine/launcher_folder.hpp"
#include "support/digest.hpp"
#include "support/disk_image.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::DiskImage;
using testbench::FileSystem;
using testbench::random_bytes;
using testbench::read_file_text;
using testbench::write_file_bytes;
using Files = std::map<std::string, std::string>;

struct PowerCut {};

// Large enough that bytes not yet on storage show as missing.
const std::string OLD_EXE = random_bytes(96 * 1024, 1);
const std::string NEW_EXE = random_bytes(96 * 1024, 2);
const std::string NEW_DLL = random_bytes(64 * 1024, 3);

struct Scenario {
  const char* name;
  // The launcher's folder before the swap, and the staged launcher.
  Files before, stage;
  // What the folder holds after a swap that ran to its end; nothing when
  // the swap fails and the old launcher must stay.
  std::optional<Files> after;
};

const Files OLD_LAUNCHER = {{"Pallion.exe", OLD_EXE},
                            {"_launcher/cacert.pem", "old bundle"},
                            {"_launcher/gone.dll", "only in the old launcher"},
                            {"game.txt", "not the launcher's"}};
const Files NEW_STAGE = {{"Pallion.exe", NEW_EXE},
                         {"_launcher/cacert.pem", "new bundle"},
                         {"_launcher/art/logo.dll", NEW_DLL}};
const Files NEW_LAUNCHER = {{"Pallion.exe", NEW_EXE},
                            {"_launcher/cacert.pem", "new bundle"},
                            {"_launcher/art/logo.dll", NEW_DLL},
                            {"game.txt", "not the launcher's"}};

Files with(Files files, const Files& more) {
  files.insert(more.begin(), more.end());
  return files;
}

const Scenario SCENARIOS[] = {
    {.name = "both parts replaced",
     .before = OLD_LAUNCHER,
     .stage = NEW_STAGE,
     .after = NEW_LAUNCHER},
    {.name = "a file of the old runtime folder becomes a folder",
     .before = with(OLD_LAUNCHER, {{"_launcher/art", "a file in the old launcher"}}),
     .stage = NEW_STAGE,
     .after = NEW_LAUNCHER},
    {.name = "leftovers of an earlier swap",
     .before = with(OLD_LAUNCHER, {{"Pallion.exe.old", "older exe"},
                                   {"_launcher.old/x/y.dll", "older runtime"},
                                   {"_launcher.new/cacert.pem", "half a runtime"},
                                   {"Pallion.exe.new.tmp", "half an exe"}}),
     .stage = NEW_STAGE,
     .after = NEW_LAUNCHER},
    {.name = "the player's executable under another name",
     .before = {{"MyLauncher.exe", OLD_EXE}, {"_launcher/cacert.pem", "old bundle"}},
     .stage = NEW_STAGE,
     .after = Files{{"MyLauncher.exe", OLD_EXE},
                    {"Pallion.exe", NEW_EXE},
                    {"_launcher/cacert.pem", "new bundle"},
                    {"_launcher/art/logo.dll", NEW_DLL}}},
    {.name = "a staged launcher without its executable fails and rolls back",
     .before = OLD_LAUNCHER,
     .stage = {{"_launcher/cacert.pem", "new bundle"}},
     .after = std::nullopt},
};

// A file's content as a failure shows it: a large one by its length and
// hash, so that a file whose bytes were lost reads as such.
std::string shown(const std::string& content) {
  if (content.size() <= 64) return content;
  return std::to_string(content.size()) + " bytes, sha256 " + sha256_hex(content);
}

// Every entry below a folder but the work folder and the folder's lock
// (left by every swap and start, no part of a launcher): files with their
// content, folders with "/".
Files snapshot(const fs::path& folder) {
  Files entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (name == ".kvx-update") {
      it.disable_recursion_pending();
    } else if (name == "Pallion.exe.lock") {
      continue;
    } else if (it->is_directory()) {
      entries[name + "/"] = "";
    } else {
      entries[name] = shown(read_file_text(it->path()));
    }
  }
  return entries;
}

// What `snapshot` gives of a folder holding `files`.
Files as_snapshot(const Files& files) {
  Files entries;
  for (const auto& [name, content] : files) {
    entries[name] = shown(content);
    for (fs::path up = fs::path(name).parent_path(); !up.empty(); up = up.parent_path())
      entries[up.generic_string() + "/"] = "";
  }
  return entries;
}

void write_files(const fs::path& root, const Files& files) {
  for (const auto& [name, content] : files) write_file_bytes(root / name, content);
}

// One ext4 image for a scenario, set up afresh for every cut: the old
// launcher on storage, the staged one in the work folder as the staging
// leaves it, not forced to storage.
struct CutLauncher {
  explicit CutLauncher(const Scenario& s) : scenario(s) {}

  void reset() {
    fs::remove_all(target());
    write_files(target(), scenario.before);
    image.settle();
    restage();
  }

  void restage() {
    fs::remove_all(stage());
    write_files(stage(), scenario.stage);
  }

  fs::path target() const { return image.root() / "launcher"; }
  fs::path stage() const { return target() / ".kvx-update" / "launcher-0123456789abcdef"; }

  // A hook that cuts the power at its `step`-th call; the work stops there,
  // and every call after the cut stops it again.
  StepHook cut_at(int step) {
    return [this, step, calls = 0]() mutable {
      if (++calls < step) return;
      if (calls == step) image.cut();
      throw PowerCut{};
    };
  }

  // Gives whether the swap ran to its end (or to its own failure) before
  // the hook's step.
  bool swap_until(int step) {
    try {
      install_launcher(stage(), target(), cut_at(step));
      return true;
    } catch (const PowerCut&) {
      image.remount();
      return false;
    } catch (const std::exception&) {
      return true;
    }
  }

  bool repair_until(int step) {
    try {
      repair_launcher_folder(target(), cut_at(step));
      return true;
    } catch (const PowerCut&) {
      image.remount();
      return false;
    }
  }

  // After the next start's repair: exactly the old launcher, or the new one.
  // Gives whether it was the new one.
  bool expect_old_or_new() const {
    repair_launcher_folder(target());
    const Files now = snapshot(target());
    const Files old_launcher = as_snapshot(scenario.before);
    if (scenario.after && now == as_snapshot(*scenario.after)) return true;
    // Leftovers of an earlier swap go with the repair of a whole launcher.
    Files old_whole;
    for (const auto& [name, content] : old_launcher)
      if (!name.starts_with("Pallion.exe.") && !name.starts_with("_launcher."))
        old_whole[name] = content;
    EXPECT_EQ(now, old_whole) << "neither the old launcher nor the new one";
    return false;
  }

  // What the next start does with an old launcher: it stages the new one
  // again and swaps, which must go through.
  void expect_a_later_swap_to_finish() {
    if (!scenario.after) return;
    restage();
    install_launcher(stage(), target());
    EXPECT_EQ(snapshot(target()), as_snapshot(*scenario.after));
  }

  const Scenario& scenario;
  TempFolder temp;
  DiskImage image{FileSystem::ext4, temp.path() / "ext4.img", temp.path() / "ext4", 16};
};

TEST(InstallLauncherPowerCut, CutAtAnyStep_TheNextStartHasTheOldOrTheNewLauncher) {
  if (auto why = DiskImage::unavailable(FileSystem::ext4)) GTEST_SKIP() << *why;
  for (const Scenario& scenario : SCENARIOS) {
    CutLauncher launcher(scenario);
    const bool failed_before = ::testing::Test::HasFailure();
    const auto failed = [&] { return ::testing::Test::HasFailure() && !failed_before; };
    int old_outcomes = 0, new_outcomes = 0;
    for (int step = 1;; ++step) {
      SCOPED_TRACE(std::string(scenario.name) + ": power cut at step " + std::to_string(step));
      launcher.reset();
      const bool finished = launcher.swap_until(step);
      const bool is_new = launcher.expect_old_or_new();
      (is_new ? new_outcomes : old_outcomes) += 1;
      if (!is_new) launcher.expect_a_later_swap_to_finish();
      if (finished || failed()) break;
    }
    if (failed()) continue;
    // The cuts before the new executable reached storage, and those after.
    EXPECT_GE(old_outcomes, 5) << scenario.name;
    if (scenario.after)
      EXPECT_GE(new_outcomes, 2) << scenario.name;
    else
      EXPECT_EQ(new_outcomes, 0) << scenario.name;
  }
}

TEST(InstallLauncherPowerCut, RepairCutAtAnyStep_IsFinishedByTheNextStart) {
  if (auto why = DiskImage::unavailable(FileSystem::ext4)) GTEST_SKIP() << *why;
  const Scenario& scenario = SCENARIOS[0];
  CutLauncher launcher(scenario);
  int cut_repairs = 0;
  for (int swap_step = 1;; ++swap_step) {
    bool swap_finished = false;
    for (int repair_step = 1;; ++repair_step) {
      SCOPED_TRACE("power cut at swap step " + std::to_string(swap_step) +
                   ", then at repair step " + std::to_string(repair_step));
      launcher.reset();
      swap_finished = launcher.swap_until(swap_step);
      const bool repair_finished = launcher.repair_until(repair_step);
      launcher.expect_old_or_new();
      if (repair_finished || ::testing::Test::HasFailure()) break;
      ++cut_repairs;
    }
    if (swap_finished || ::testing::Test::HasFailure()) break;
  }
  // The swap's commit leaves a repair of several steps to cut.
  EXPECT_GE(cut_repairs, 4);
}

}  // namespace
}  // namespace pallion
