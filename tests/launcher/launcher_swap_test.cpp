// The swap finish mode with real files and real processes: launchers that
// are shell scripts report how they were restarted.
#include "launcher/launcher_swap.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "launcher/dispatch.hpp"
#include "platform/process.hpp"
#include "support/json_text.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;
using testbench::read_file_text;
using testbench::write_file_bytes;

// Each test starts with an old launcher in target() and a new one staged in the work folder of the
// install folder, then lets finish_swap act on both. The version is also the name of the .dll, so
// the files left in target() tell which launcher ended up there.
class SwapFinish : public testing::Test {
 protected:
  SwapFinish() {
    write_launcher(target(), "old");
    write_launcher(stage(), "new");
  }

  fs::path target() const { return dir.path() / "launcher"; }
  fs::path stage() const {
    return dir.path() / "install" / ".kvx-update" / "launcher-0123456789ab";
  }
  fs::path report() const { return dir.path() / "restarted.txt"; }

  // A launcher whose executable records its version, folder and arguments.
  void write_launcher(const fs::path& folder, const std::string& version) {
    // The script writes to a .tmp name and then renames it, so a report that exists is complete
    // and restarted() cannot read half a line.
    write_file_bytes(folder / "Pallion.exe", "#!/bin/sh\necho " + version +
                                                 " \"$PWD\" \"$@\" > \"" + report().string() +
                                                 ".tmp\" && mv \"" + report().string() +
                                                 ".tmp\" \"" + report().string() + "\"\n");
    // The restart runs this file directly, so it needs the execute bit, which a freshly written
    // file lacks.
    fs::permissions(folder / "Pallion.exe", fs::perms::owner_all);
    write_file_bytes(folder / "_launcher" / (version + ".dll"), version);
  }

  // What the restarted launcher recorded; it runs detached, so it is waited
  // for through its report.
  std::string restarted() {
    // Waits at most 300 times 100 ms, about 30 seconds, so a launcher that is not restarted fails
    // the test instead of hanging it.
    for (int i = 0; i < 300 && !fs::exists(report()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return read_file_text(report());
  }

  TempFolder dir;
};

TEST_F(SwapFinish, SwapsAndRestartsTheLauncherWithThePlayersArguments) {
  EXPECT_EQ(finish_swap(stage(), target(), 0, {"--no-launch", "a b"}), 0);
  // The script's echo joins its arguments with single spaces, so "a b" shows up without its
  // quotes. The path in the middle is the working folder, which must be the target.
  EXPECT_EQ(restarted(), "new " + target().string() + " --no-launch a b\n");
  EXPECT_TRUE(fs::exists(target() / "_launcher" / "new.dll"));
  EXPECT_FALSE(fs::exists(target() / "_launcher" / "old.dll"));
  EXPECT_FALSE(fs::exists(stage().parent_path() / SWAP_ERROR_FILE));
  EXPECT_TRUE(fs::exists(stage())) << "the next launcher check removes it";
}

TEST_F(SwapFinish, AFailedSwapRestoresTheOldLauncherAndSkipsTheLauncherCheck) {
  // A non-empty folder under the name Pallion.exe.old cannot be replaced by renaming a file onto
  // it, which makes the swap fail with a real file system error.
  write_file_bytes(target() / "Pallion.exe.old" / "busy", "a folder in the way");
  std::string old_exe = read_file_text(target() / "Pallion.exe");
  // A failed swap still returns 0, because a launcher was restarted; the failure is reported
  // through the error file instead.
  EXPECT_EQ(finish_swap(stage(), target(), 0, {"--no-launch"}), 0);
  EXPECT_EQ(restarted(), "old " + target().string() + " --no-launch --skip-launcher-update\n");
  EXPECT_EQ(read_file_text(target() / "Pallion.exe"), old_exe);
  EXPECT_TRUE(fs::exists(target() / "_launcher" / "old.dll"));
  std::string text = read_file_text(stage().parent_path() / SWAP_ERROR_FILE);
  Json error = parse_json_text(text);
  EXPECT_EQ(error["type"], "FileSystemError");
  EXPECT_NE(error["message"].get<std::string>().find("Pallion.exe.old"), std::string::npos) << text;
  // Position 0 means the text starts this way: indented by two spaces, with type as the first key.
  EXPECT_EQ(text.find("{\n  \"type\": "), 0u) << "a file for people, keys in order";
  EXPECT_NE(text.back(), '\n');
}

TEST_F(SwapFinish, NothingToRestartIsAFailedExit) {
  // With the executable gone from both folders, neither the new launcher nor the restored old one
  // can be started.
  fs::remove(target() / "Pallion.exe");
  fs::remove(stage() / "Pallion.exe");
  EXPECT_EQ(finish_swap(stage(), target(), 0, {}), 1);
}

TEST_F(SwapFinish, AFinishLineWithoutADecimalPidIsRefused) {
  std::ostringstream out, err;
  // One text has a letter and the other a sign, and both give 2. The old .dll checked below shows
  // that the swap was not carried out.
  EXPECT_EQ(
      launcher_main({"--finish-launcher-update", target().string(), "--wait-pid", "x1"}, out, err),
      2);
  EXPECT_EQ(
      launcher_main({"--finish-launcher-update", target().string(), "--wait-pid", "-1"}, out, err),
      2);
  EXPECT_TRUE(fs::exists(target() / "_launcher" / "old.dll"));
}

}  // namespace
}  // namespace pallion::launcher
