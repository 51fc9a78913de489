// The net tests that only a POSIX system can run, as they are listed in a
// Windows test run: skipped, with the reason.
#include <gtest/gtest.h>

namespace {

constexpr const char* NO_TINYPROXY =
    "tinyproxy is a Linux program that a Windows test program under wine cannot wait on; "
    "the end-to-end proxy test drives the launcher through it from the Linux side";
constexpr const char* OPENSSL_LOCATIONS =
    "Windows trusts its own certificate stores, never OpenSSL's default file and folder";
constexpr const char* BSD_SOCKETS =
    "the hostile proxy is written on BSD sockets; the same limits are tested on POSIX";

TEST(ProxyTunnelTest, ProxySeesOnlyTheConnect_OriginGetsTheRequest) {
  GTEST_SKIP() << NO_TINYPROXY;
}
TEST(ProxyTunnelTest, Credentials_SentOnlyWhenTheAddressCarriesThem) {
  GTEST_SKIP() << NO_TINYPROXY;
}
TEST(ProxyTunnelTest, ForbiddenPort_IsRefusedWith403) {
  GTEST_SKIP() << NO_TINYPROXY;
}
TEST(ProxyTunnelTest, UnreachableProxy_IsProxyUnreachable) {
  GTEST_SKIP() << NO_TINYPROXY;
}
TEST(ProxyTunnelTest, OriginTheProxyCannotReach_IsANetworkErrorNotARefusal) {
  GTEST_SKIP() << NO_TINYPROXY;
}
TEST(ProxyTunnelTest, OriginCertificate_StillCheckedInsideTheTunnel) {
  GTEST_SKIP() << NO_TINYPROXY;
}
TEST(HostileProxy, FloodedAnswer_EndsAtTheHeaderLimit) {
  GTEST_SKIP() << BSD_SOCKETS;
}
TEST(HostileProxy, DrippedAnswer_EndsAtTheTimeOut) {
  GTEST_SKIP() << BSD_SOCKETS;
}
TEST(HostileProxy, BytesAfterTheAnswer_AreNotTakenForTheOrigin) {
  GTEST_SKIP() << BSD_SOCKETS;
}
TEST(SystemTrust, TheDefaultFileAndFolder_VerifyWithoutTheRetry) {
  GTEST_SKIP() << OPENSSL_LOCATIONS;
}
TEST(SystemTrust, NeitherFileNorFolder_RefusesTheServer) {
  GTEST_SKIP() << OPENSSL_LOCATIONS;
}

}  // namespace
