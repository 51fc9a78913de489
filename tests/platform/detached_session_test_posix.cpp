/*
 * Starts a shell script detached, lets it write down its session, its streams, its working folder
 * and its second argument, and compares those files once wait has returned. The script reports
 * through files because a detached program has none of the test's streams to print to.
 */
#include <gtest/gtest.h>

#include "platform/process.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;

TEST(DetachedStart, GivesTheProgramItsOwnSessionAndNoStreamsOfOurs) {
  TempFolder dir;
  fs::path script = dir.path() / "report.sh";
  // Field 6 of a process's stat line is its session id; cutting at blanks finds it because field
  // 2, the script's name, has none.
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
