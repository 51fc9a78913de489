// The platform tests that only a POSIX system can run, as they are listed in
// a Windows test run: skipped, with the reason.
#include <gtest/gtest.h>

namespace {

TEST(WindowCover, RunsOnPosixOnly) {
  GTEST_SKIP() << "its windows are X11 windows on Xvfb, which SDL under wine does not make; "
                  "the Windows form is not tested yet";
}

}  // namespace
