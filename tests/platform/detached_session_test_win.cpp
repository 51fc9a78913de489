/*
 * Keeps the POSIX test's name in a Windows test run, where it is skipped with the reason.
 */
#include <gtest/gtest.h>

namespace {

TEST(DetachedStart, GivesTheProgramItsOwnSessionAndNoStreamsOfOurs) {
  GTEST_SKIP() << "sessions and /proc are POSIX; on Windows a detached start is "
                  "DETACHED_PROCESS with nothing inherited, which the tests of the "
                  "started launcher cover";
}

}  // namespace
