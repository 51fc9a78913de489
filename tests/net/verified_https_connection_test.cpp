// The certificate checks and the one retry with the CA bundle.
#include "net/verified_https_connection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "net/ca_bundle.hpp"
#include "net/net_error.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::net {
namespace {

using testbench::Certificates;
using testbench::Origin;
using testbench::ServerCert;

constexpr Timeout TIMEOUT = std::chrono::seconds(10);

class VerifiedHttpsTest : public ::testing::Test {
 protected:
  VerifiedHttpsTest() { std::ofstream(folder_.path() / "f", std::ios::binary) << "body"; }

  std::unique_ptr<Origin> serve(ServerCert cert) {
    return std::make_unique<Origin>(Origin::Options{.root = folder_.path(), .cert = cert});
  }

  TempFolder folder_;
  const std::filesystem::path ca_ = Certificates::shared().ca_pem;
};

TEST_F(VerifiedHttpsTest, SystemStoreRejects_BundleAcceptsAfterOneFailedHandshake) {
  auto origin = serve(ServerCert::GOOD);
  auto system = client_context();
  VerifiedHTTPSConnection connection("127.0.0.1", origin->port(), TIMEOUT, system, ca_);
  connection.request("GET", "/f", {});
  EXPECT_EQ(connection.status(), 200);
  EXPECT_EQ(origin->connections_accepted(), 2);
  EXPECT_NE(connection.context(), system);
}

TEST_F(VerifiedHttpsTest, Reopening_KeepsTheBundleContext) {
  auto origin = serve(ServerCert::GOOD);
  VerifiedHTTPSConnection connection("127.0.0.1", origin->port(), TIMEOUT, client_context(), ca_);
  connection.request("GET", "/f", {});
  connection.close();
  connection.request("GET", "/f", {});
  EXPECT_EQ(connection.status(), 200);
  // Two handshakes for the first open, one for the reopening.
  EXPECT_EQ(origin->connections_accepted(), 3);
}

TEST_F(VerifiedHttpsTest, TrustedContext_NeedsNoRetry) {
  auto origin = serve(ServerCert::GOOD);
  auto trusted = bundled_context(ca_);
  VerifiedHTTPSConnection connection("127.0.0.1", origin->port(), TIMEOUT, trusted,
                                     folder_.path() / "no-bundle.pem");
  connection.request("GET", "/f", {});
  EXPECT_EQ(origin->connections_accepted(), 1);
  EXPECT_EQ(connection.context(), trusted);
}

TEST_F(VerifiedHttpsTest, BadCertificates_AreCertificateErrors) {
  for (auto cert : {ServerCert::EXPIRED, ServerCert::WRONG_HOST, ServerCert::UNKNOWN_CA,
                    ServerCert::WEAK_KEY}) {
    SCOPED_TRACE(static_cast<int>(cert));
    auto origin = serve(cert);
    VerifiedHTTPSConnection connection("127.0.0.1", origin->port(), TIMEOUT, client_context(), ca_);
    EXPECT_THROW(connection.request("GET", "/f", {}), CertificateError);
    EXPECT_EQ(origin->connections_accepted(), 2);
    EXPECT_TRUE(origin->requests().empty());
    EXPECT_FALSE(connection.is_open());
  }
}

TEST_F(VerifiedHttpsTest, HostName_CheckedByName) {
  // The good certificate names localhost and 127.0.0.1, the wrong-host one
  // neither.
  auto good = serve(ServerCert::GOOD);
  VerifiedHTTPSConnection by_name("localhost", good->port(), TIMEOUT, bundled_context(ca_), ca_);
  by_name.request("GET", "/f", {});
  EXPECT_EQ(by_name.status(), 200);
  auto wrong = serve(ServerCert::WRONG_HOST);
  VerifiedHTTPSConnection refused("localhost", wrong->port(), TIMEOUT, bundled_context(ca_), ca_);
  EXPECT_THROW(refused.request("GET", "/f", {}), CertificateError);
}

TEST_F(VerifiedHttpsTest, PlainServer_IsNetworkErrorNotCertificate) {
  Origin plain({.root = folder_.path(), .tls = false});
  VerifiedHTTPSConnection connection("127.0.0.1", plain.port(), TIMEOUT, client_context(), ca_);
  EXPECT_THROW(connection.request("GET", "/f", {}), NetworkError);
  EXPECT_EQ(plain.connections_accepted(), 1);
}

TEST_F(VerifiedHttpsTest, MissingBundle_FailsTheRetry) {
  auto origin = serve(ServerCert::GOOD);
  VerifiedHTTPSConnection connection("127.0.0.1", origin->port(), TIMEOUT, client_context(),
                                     folder_.path() / "missing.pem");
  EXPECT_THROW(connection.request("GET", "/f", {}), NetworkError);
}

// Every connection that falls back to the bundle shares one context for it;
// a bundle that could not be read is read again once it is there.
TEST_F(VerifiedHttpsTest, Retries_ShareOneBundleContext_MadeOnceTheBundleIsReadable) {
  auto origin = serve(ServerCert::GOOD);
  const auto bundle = folder_.path() / "late.pem";
  VerifiedHTTPSConnection early("127.0.0.1", origin->port(), TIMEOUT, client_context(), bundle);
  EXPECT_THROW(early.request("GET", "/f", {}), NetworkError);
  std::filesystem::copy_file(ca_, bundle);
  VerifiedHTTPSConnection first("127.0.0.1", origin->port(), TIMEOUT, client_context(), bundle);
  VerifiedHTTPSConnection second("127.0.0.1", origin->port(), TIMEOUT, client_context(), bundle);
  first.request("GET", "/f", {});
  second.request("GET", "/f", {});
  EXPECT_EQ(second.status(), 200);
  EXPECT_EQ(first.context(), second.context());
  EXPECT_EQ(first.context(), shared_bundled_context(bundle));
}

// The first handshakes of a run, six downloads at once on one context whose
// bundle holds the test CA's name with more than one key, as a re-keyed root
// is in a real bundle: every one verifies, whichever of them first asks for
// the name. The copies of the other key ahead of the CA that signed widen
// the time in which the first to ask has added only some of them.
TEST_F(VerifiedHttpsTest, FirstHandshakesOnManyThreadsAtOnce_AllVerify) {
  auto origin = serve(ServerCert::GOOD);
  const auto bundle = folder_.path() / "re-keyed.pem";
  {
    std::ofstream out(bundle, std::ios::binary);
    const std::string other_key =
        testbench::read_file_text(Certificates::shared().same_name_ca_pem);
    for (int copy = 0; copy < 16; ++copy) out << other_key;
    out << testbench::read_file_text(ca_);
  }
  constexpr int THREADS = 6, ROUNDS = 10;
  int failed = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    TlsContextPtr context = bundled_context(bundle);
    std::atomic<int> failures = 0;
    std::latch start(THREADS);
    {
      std::vector<std::jthread> threads;
      for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
          // No retry: a verification that fails shows as the missing bundle.
          VerifiedHTTPSConnection connection("127.0.0.1", origin->port(), TIMEOUT, context,
                                             folder_.path() / "no-bundle.pem");
          start.arrive_and_wait();
          try {
            connection.request("GET", "/f", {});
            if (connection.status() != 200) ++failures;
          } catch (const std::exception&) {
            ++failures;
          }
        });
    }
    failed += failures;
  }
  EXPECT_EQ(failed, 0) << "of " << THREADS * ROUNDS << " connections";
}

TEST(TlsContext, BundledContext_RefusesMissingOrEmptyBundle) {
  TempFolder folder;
  EXPECT_THROW(bundled_context(folder.path() / "missing.pem"), NetworkError);
  std::ofstream(folder.path() / "empty.pem");
  EXPECT_THROW(bundled_context(folder.path() / "empty.pem"), NetworkError);
}

TEST(TrustStoreError, TextIsTheFixedMessage) {
  TrustStoreError failure(std::make_error_code(std::errc::io_error));
  EXPECT_STREQ(failure.what(), "Cannot initialize the system TLS trust store");
  const std::system_error& as_system = failure;
  EXPECT_EQ(as_system.code(), std::errc::io_error);
}

}  // namespace
}  // namespace pallion::net
