#include <gtest/gtest.h>

#include "net/ca_bundle.hpp"
#include "platform/program_location.hpp"

namespace pallion::net {
namespace {

// Windows has no system bundle in PEM form: a development run looks where a
// packaged one does, beside the executable.
TEST(CaBundlePath, DevelopmentRun_LooksBesideTheExecutable) {
  EXPECT_EQ(ca_bundle_path(),
            platform::executable_path().parent_path() / "_launcher" / "cacert.pem");
}

}  // namespace
}  // namespace pallion::net
