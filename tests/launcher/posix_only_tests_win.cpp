// The launcher tests that only a POSIX system can run, as they are listed in
// a Windows test run: skipped, with the reason.
#include <gtest/gtest.h>

namespace {

TEST(Worker, RunsOnPosixOnly) {
  GTEST_SKIP() << "its game is a shell script; on Windows the end-to-end tests start a game "
                  "program under the lock from the classic window, under wine";
}

TEST(SwapFinish, RunsOnPosixOnly) {
  GTEST_SKIP() << "its launchers are shell scripts; on Windows the end-to-end tests swap in a "
                  "second Windows package, under wine";
}

}  // namespace
