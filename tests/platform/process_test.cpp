#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;

TEST(WaitForExit, ReturnsAtOnceForPidZeroAndForAnEndedProcess) {
  wait_for_exit(0);
  ChildProcess ended = ChildProcess::start({.program = "/bin/true"});
  ended.wait();
  auto start = std::chrono::steady_clock::now();
  wait_for_exit(ended.pid());
  // Far below the 60 seconds it would wait for a running process.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(WaitForExit, GivesUpOnAProcessThatKeepsRunning) {
  ChildProcess running = ChildProcess::start({.program = "/bin/sleep", .args = {"30"}});
  wait_for_exit(running.pid(), 0.3);
  EXPECT_TRUE(process_exists(running.pid())) << "it returned because time was up";
  running.stop(true);
  running.wait();
}

TEST(WaitForExit, NoticesTheEndOfTheProcess) {
  ChildProcess running = ChildProcess::start({.program = "/bin/sleep", .args = {"0.3"}});
  // A process's end is only visible once it is reaped; its parent does that.
  std::thread reaper([&] { running.wait(); });
  wait_for_exit(running.pid(), 60);
  reaper.join();
  EXPECT_FALSE(process_exists(running.pid()));
}

TEST(DetachedStart, GivesTheProgramItsOwnSessionAndNoStreamsOfOurs) {
  TempFolder dir;
  fs::path script = dir.path() / "report.sh";
  testbench::write_file_bytes(script,
                              "#!/bin/sh\n"
                              "cut -d' ' -f6 /proc/$$/stat > \"$1.sid\"\n"
                              "readlink /proc/$$/fd/0 /proc/$$/fd/2 > \"$1.out\"\n"
                              "echo \"$PWD\" \"$2\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n");
  make_startable(script);
  fs::path report = dir.path() / "report";
  ChildProcess child = ChildProcess::start({.program = script,
                                            .args = {report.string(), "a b"},
                                            .working_folder = dir.path(),
                                            .detached = true});
  child.wait();
  EXPECT_EQ(testbench::read_file_text(report), dir.path().string() + " a b\n");
  EXPECT_EQ(testbench::read_file_text(dir.path() / "report.out"), "/dev/null\n/dev/null\n");
  std::string sid = testbench::read_file_text(dir.path() / "report.sid");
  EXPECT_EQ(std::stol(sid), child.pid()) << "the leader of a session of its own";
}

}  // namespace
}  // namespace pallion::platform
