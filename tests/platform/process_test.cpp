/*
 * Runs a small helper program through ChildProcess and checks what reaches it and what comes back:
 * arguments, working folder, output file, exit code and stopping. The helper's first argument
 * picks what it does, such as "exit", "report" or "hold". The WaitForExit tests watch a process by
 * its pid alone, while the ChildProcess that started it still has to reap it.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;

const fs::path HELPER = PALLION_TEST_HELPER;

TEST(ChildProcess, GivesTheExitCode) {
  for (int code : {0, 1, 7}) {
    ChildProcess child =
        ChildProcess::start({.program = HELPER, .args = {"exit", std::to_string(code)}});
    EXPECT_EQ(child.wait(), code);
    // wait has already reaped the process, so poll can only answer from a code that was kept.
    EXPECT_EQ(child.poll(), code) << "the code stays known";
  }
}

TEST(ChildProcess, HandsOverArgumentsAndWorkingFolderUnchanged) {
  TempFolder dir;
  // The u8 literal keeps the folder's name the same whatever the system's code page is.
  const fs::path folder = dir.path() / u8"pasta ção";
  fs::create_directories(folder);
  const fs::path report = dir.path() / "report";
  // Blanks, quotes, backslashes before a quote and at the end, an empty
  // word, and text outside any ANSI code page.
  const std::vector<std::string> words = {
      "a b",        "",
      "say \"hi\"", "back\\\\\"slash",
      "end\\",      "\xC3\xA7\xC3\xA3o \xE6\x97\xA5\xE6\x9C\xAC"};
  std::vector<std::string> args = {"report", report.string()};
  args.insert(args.end(), words.begin(), words.end());
  ChildProcess child =
      ChildProcess::start({.program = HELPER, .args = args, .working_folder = folder});
  ASSERT_EQ(child.wait(), 0);
  // In C++20 u8string holds char8_t, so the cast is needed to compare its bytes with a plain
  // string. The report is the folder and then one word a line, so the empty word appears as an
  // empty line after "a b".
  std::string expected =
      std::string(reinterpret_cast<const char*>(folder.u8string().c_str())) + "\n";
  for (const std::string& word : words) expected += word + "\n";
  EXPECT_EQ(testbench::read_file_text(report), expected);
}

TEST(ChildProcess, SendsOutputToTheNamedFile) {
  TempFolder dir;
  const fs::path log = dir.path() / "out.log";
  // The log is read only after wait, when the helper has finished writing to it.
  ChildProcess::start({.program = HELPER, .args = {"print", "hello"}, .output_file = log}).wait();
  std::string text = testbench::read_file_text(log);
  EXPECT_NE(text.find("hello"), std::string::npos) << text;
  EXPECT_NE(text.find("err:hello"), std::string::npos) << text;
}

TEST(ChildProcess, AMissingProgramFailsToStart) {
  TempFolder dir;
  EXPECT_THROW(ChildProcess::start({.program = dir.path() / "missing.exe"}), std::system_error);
}

TEST(ChildProcess, StopEndsARunningProgram) {
  for (bool hard : {false, true}) {
    ChildProcess child = ChildProcess::start({.program = HELPER, .args = {"hold"}});
    // An empty answer means still running; without this check, a helper that failed at once would
    // pass for a stopped one.
    EXPECT_FALSE(child.poll().has_value());
    child.stop(hard);
    EXPECT_NE(child.wait(), 0) << "hard " << hard;
  }
}

TEST(WaitForExit, ReturnsAtOnceForPidZeroAndForAnEndedProcess) {
  wait_for_exit(0);
  ChildProcess ended = ChildProcess::start({.program = HELPER, .args = {"exit", "0"}});
  ended.wait();
  auto start = std::chrono::steady_clock::now();
  // The process is already reaped, so its pid no longer names a process this test started.
  wait_for_exit(ended.pid());
  // Far below the 60 seconds it would wait for a running process.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(WaitForExit, GivesUpOnAProcessThatKeepsRunning) {
  ChildProcess running = ChildProcess::start({.program = HELPER, .args = {"hold"}});
  // The limit is in seconds. The helper holds until it is stopped, so only the limit can end this
  // wait.
  wait_for_exit(running.pid(), 0.3);
  EXPECT_TRUE(process_exists(running.pid())) << "it returned because time was up";
  // Stopped and reaped here so that no helper outlives the test.
  running.stop(true);
  running.wait();
}

TEST(WaitForExit, NoticesTheEndOfTheProcess) {
  ChildProcess running = ChildProcess::start({.program = HELPER, .args = {"sleep", "0.3"}});
  // A process's end is only visible once it is reaped; its parent does that.
  std::thread reaper([&] { running.wait(); });
  // The limit is far above the helper's 0.3 seconds, so returning early enough depends on noticing
  // the end.
  wait_for_exit(running.pid(), 60);
  reaper.join();
  EXPECT_FALSE(process_exists(running.pid()));
}

TEST(DetachedStart, RunsInTheGivenFolderWithTheGivenArguments) {
  TempFolder dir;
  const fs::path report = dir.path() / "report";
  ChildProcess child = ChildProcess::start({.program = HELPER,
                                            .args = {"report", report.string(), "a b"},
                                            .working_folder = dir.path(),
                                            .detached = true});
  child.wait();
  // "a b" on one line shows that the blank did not split the argument.
  EXPECT_EQ(testbench::read_file_text(report), dir.path().string() + "\na b\n");
}

}  // namespace
}  // namespace pallion::platform
