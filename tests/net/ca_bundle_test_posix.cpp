#include <gtest/gtest.h>

#include "net/ca_bundle.hpp"

namespace pallion::net {
namespace {

TEST(CaBundlePath, DevelopmentRun_UsesTheSystemBundle) {
  // The test program has no _launcher folder beside it.
  EXPECT_EQ(ca_bundle_path(), std::filesystem::path("/etc/ssl/certs/ca-certificates.crt"));
}

}  // namespace
}  // namespace pallion::net
