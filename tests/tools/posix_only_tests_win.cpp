// The publisher's tests that only a POSIX system can run, as they are listed
// in a Windows test run: skipped, with the reason.
#include <gtest/gtest.h>

namespace {

TEST(PublishPowerLoss, APowerCutAfterAReleaseLeavesAReleaseLaunchersTake) {
  GTEST_SKIP() << "it cuts off an ext4 image, loop-mounted, as a power loss does";
}

TEST(PublishPowerLoss, SignReplacesADocumentWholeOrLeavesTheOneBefore) {
  GTEST_SKIP() << "it fills and cuts off an ext4 image, loop-mounted";
}

}  // namespace
