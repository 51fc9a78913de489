// The engine's documents and downloads through the player's proxy (a real
// tinyproxy on 127.0.0.1), and the messages for a proxy that fails them.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/download.hpp"
#include "engine/proxy_failure.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "support/json_text.hpp"
#include "support/nginx_origin.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_signing.hpp"
#include "support/tinyproxy.hpp"

namespace pallion {
namespace {

using testbench::Certificates;
using testbench::Origin;
using testbench::ServerCert;
using testbench::Tinyproxy;

constexpr const char* FEED = "/updates/launcher/latest.json";
constexpr const char* OBJECT = "/updates/objects/blob";
constexpr const char* CERTIFICATE =
    "Não foi possível validar o certificado HTTPS. Confira a data e hora do Windows e contate o "
    "suporte se estiverem corretas.";

class ProxyRouteTest : public ::testing::Test {
 protected:
  explicit ProxyRouteTest(ServerCert cert = ServerCert::GOOD)
      : origin_({.root = served_.path(), .cert = cert}) {
    std::filesystem::create_directories(served_.path() / "updates" / "launcher");
    std::filesystem::create_directories(served_.path() / "updates" / "objects");
    std::ofstream(served_.path() / "updates" / "launcher" / "latest.json", std::ios::binary)
        << testbench::sign_envelope(key_, R"({"version":"1-0"})");
    std::ofstream(served_.path() / "updates" / "objects" / "blob", std::ios::binary) << BLOB;
  }

  void SetUp() override {
    if (!testbench::tinyproxy_available())
      GTEST_SKIP() << "no tinyproxy for a Windows test program";
  }

  std::unique_ptr<Updater> updater(net::ProxySettings proxy) {
    UpdaterOptions options;
    options.origin = origin_.url("/updates/");
    options.key = testbench::raw_public_key(key_);
    options.ca_bundle = Certificates::shared().ca_pem;
    options.proxy = std::move(proxy);
    return std::make_unique<Updater>(install_.path(), std::move(options));
  }

  // "ok", or the failure's text, of the feed head and of one download.
  std::pair<std::string, std::string> outcomes(const net::ProxySettings& proxy) {
    auto run = updater(proxy);
    std::filesystem::remove(install_.path() / "blob.part");
    std::pair<std::string, std::string> result{"ok", "ok"};
    try {
      run->signed_document(origin_.url(FEED));
    } catch (const UpdateError& failure) {
      result.first = failure.what();
    }
    try {
      download(*run, origin_.url(OBJECT), 0, BLOB.size(), install_.path() / "blob.part", "blob");
    } catch (const UpdateError& failure) {
      result.second = failure.what();
    }
    return result;
  }

  const std::string BLOB = std::string(300000, 'b');
  testbench::TestKey key_ = testbench::make_key();
  TempFolder served_;
  TempFolder install_;
  Origin origin_;
};

TEST_F(ProxyRouteTest, DocumentsAndDownloads_GoThroughTheTunnel) {
  Tinyproxy proxy({});
  EXPECT_EQ(outcomes({.url = proxy.url(), .no_proxy = "other.example"}),
            std::make_pair(std::string("ok"), std::string("ok")));
  const std::string log = proxy.log();
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(origin_.port())), std::string::npos)
      << log;
  EXPECT_EQ(log.find("/updates/"), std::string::npos) << log;
  EXPECT_EQ(origin_.requests().size(), 2u);
}

TEST_F(ProxyRouteTest, NoProxyEntry_GoesDirect) {
  Tinyproxy proxy({});
  EXPECT_EQ(outcomes({.url = proxy.url(), .no_proxy = "localhost, 127.0.0.1"}),
            std::make_pair(std::string("ok"), std::string("ok")));
  // The log's level is also called CONNECT; a request shows as "Request".
  EXPECT_EQ(proxy.log().find("Request"), std::string::npos) << proxy.log();
}

TEST_F(ProxyRouteTest, ProxyFailures_HaveTheirOwnMessages) {
  Tinyproxy guarded({.user = "alice", .password = "s3cret"});
  Tinyproxy forbidding({.connect_port = 1});
  const std::string nobody = "http://127.0.0.1:" + std::to_string(testbench::free_local_port());
  struct Case {
    std::string url;
    const char* expected;
  };
  const Case cases[] = {
      {guarded.url("alice:s3cret"), "ok"},
      {guarded.url(), PROXY_CREDENTIALS},
      {guarded.url("alice:wrong"), PROXY_CREDENTIALS},
      {forbidding.url(), PROXY_REFUSED},
      {nobody, PROXY_UNREACHABLE},
      {"https://127.0.0.1:3128", PROXY_INVALID},
      {"http://alice:s3cret@127.0.0.1:notaport", PROXY_INVALID},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(outcomes({.url = c.url, .no_proxy = ""}),
              std::make_pair(std::string(c.expected), std::string(c.expected)));
  }
}

class ProxyRouteUnknownCaTest : public ProxyRouteTest {
 protected:
  ProxyRouteUnknownCaTest() : ProxyRouteTest(ServerCert::UNKNOWN_CA) {}
};

TEST_F(ProxyRouteUnknownCaTest, OriginCertificate_StillChecked) {
  Tinyproxy proxy({});
  const auto [document, object] = outcomes({.url = proxy.url(), .no_proxy = ""});
  EXPECT_EQ(document, CERTIFICATE);
  EXPECT_EQ(object, "Não foi possível validar o certificado HTTPS do download.");
  EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(origin_.port())),
            std::string::npos);
  EXPECT_TRUE(origin_.requests().empty());
}

}  // namespace
}  // namespace pallion
