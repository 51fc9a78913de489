// HTTPS through a real HTTP proxy (tinyproxy on 127.0.0.1), and through
// hostile ones that drip or flood their answer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "net/net_error.hpp"
#include "net/tls_context.hpp"
#include "net/verified_https_connection.hpp"
#include "support/nginx_origin.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/tinyproxy.hpp"

namespace pallion::net {
namespace {

using testbench::Certificates;
using testbench::Origin;
using testbench::ServerCert;
using testbench::Tinyproxy;

constexpr Timeout TIMEOUT = std::chrono::seconds(10);

std::string body_of(HttpConnection& connection) {
  std::string body;
  char piece[4096];
  while (std::size_t got = connection.read_some(piece)) body.append(piece, got);
  return body;
}

class ProxyTunnelTest : public ::testing::Test {
 protected:
  ProxyTunnelTest() {
    std::ofstream(folder_.path() / "secret-path.txt", std::ios::binary) << "inside the tunnel";
  }

  std::unique_ptr<Origin> serve(ServerCert cert = ServerCert::GOOD) {
    return std::make_unique<Origin>(Origin::Options{.root = folder_.path(), .cert = cert});
  }

  VerifiedHTTPSConnection through(const std::string& proxy_url, std::uint16_t port,
                                  const std::string& host = "127.0.0.1") {
    return VerifiedHTTPSConnection(host, port, TIMEOUT, bundled_context(ca_), ca_,
                                   parse_proxy(proxy_url));
  }

  TempFolder folder_;
  const std::filesystem::path ca_ = Certificates::shared().ca_pem;
};

TEST_F(ProxyTunnelTest, ProxySeesOnlyTheConnect_OriginGetsTheRequest) {
  auto origin = serve();
  Tinyproxy proxy({});
  auto connection = through(proxy.url(), origin->port());
  connection.request("GET", "/secret-path.txt", {});
  ASSERT_EQ(connection.status(), 200);
  EXPECT_EQ(body_of(connection), "inside the tunnel");
  // A second request rides the same tunnel.
  connection.request("GET", "/secret-path.txt", {});
  EXPECT_EQ(body_of(connection), "inside the tunnel");
  EXPECT_EQ(origin->connections_accepted(), 1);

  const std::string log = proxy.log();
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(origin->port()) + " HTTP/1.1"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("secret-path"), std::string::npos) << log;
  EXPECT_EQ(log.find("GET "), std::string::npos) << log;
  ASSERT_EQ(origin->requests().size(), 2u);
  EXPECT_EQ(origin->requests()[0].target, "/secret-path.txt");
}

TEST_F(ProxyTunnelTest, Credentials_SentOnlyWhenTheAddressCarriesThem) {
  auto origin = serve();
  Tinyproxy proxy({.user = "alice", .password = "s3cret"});
  auto with = through(proxy.url("alice:s3cret"), origin->port());
  with.request("GET", "/secret-path.txt", {});
  EXPECT_EQ(with.status(), 200);
  // The origin never sees the proxy's credentials.
  const auto requests = origin->requests();
  ASSERT_EQ(requests.size(), 1u);
  for (const auto& [name, value] : requests[0].headers) EXPECT_NE(name, "Proxy-Authorization");

  for (const std::string& credentials : {std::string(), std::string("alice:wrong")}) {
    SCOPED_TRACE(credentials);
    auto without =
        through(credentials.empty() ? proxy.url() : proxy.url(credentials), origin->port());
    try {
      without.request("GET", "/secret-path.txt", {});
      ADD_FAILURE() << "the proxy let it through";
    } catch (const ProxyRefused& refused) {
      // tinyproxy answers wrong credentials with 401, missing ones with 407.
      EXPECT_EQ(refused.status(), credentials.empty() ? 407 : 401);
      EXPECT_EQ(std::string(refused.what()).find("wrong"), std::string::npos);
    }
  }
}

TEST_F(ProxyTunnelTest, ForbiddenPort_IsRefusedWith403) {
  auto origin = serve();
  Tinyproxy proxy({.connect_port = 1});
  auto connection = through(proxy.url(), origin->port());
  try {
    connection.request("GET", "/secret-path.txt", {});
    ADD_FAILURE() << "the proxy let it through";
  } catch (const ProxyRefused& refused) {
    EXPECT_EQ(refused.status(), 403);
  }
  EXPECT_EQ(origin->connections_accepted(), 0);
}

TEST_F(ProxyTunnelTest, UnreachableProxy_IsProxyUnreachable) {
  auto connection = through("http://127.0.0.1:" + std::to_string(testbench::free_local_port()),
                            testbench::free_local_port());
  EXPECT_THROW(connection.request("GET", "/", {}), ProxyUnreachable);
}

TEST_F(ProxyTunnelTest, OriginTheProxyCannotReach_IsANetworkErrorNotARefusal) {
  Tinyproxy proxy({});
  auto connection = through(proxy.url(), testbench::free_local_port());
  try {
    connection.request("GET", "/", {});
    ADD_FAILURE() << "connected";
  } catch (const ProxyUnreachable&) {
    ADD_FAILURE() << "the proxy itself was reached";
  } catch (const NetworkError&) {
  }
}

TEST_F(ProxyTunnelTest, OriginCertificate_StillCheckedInsideTheTunnel) {
  Tinyproxy proxy({});
  for (ServerCert cert : {ServerCert::UNKNOWN_CA, ServerCert::WRONG_HOST}) {
    auto origin = serve(cert);
    auto connection = through(proxy.url(), origin->port());
    EXPECT_THROW(connection.request("GET", "/secret-path.txt", {}), CertificateError);
    EXPECT_TRUE(origin->requests().empty());
  }
  // By name through the proxy: the name is what the certificate is checked
  // against, not the proxy's address.
  auto origin = serve();
  auto by_name = through(proxy.url(), origin->port(), "localhost");
  by_name.request("GET", "/secret-path.txt", {});
  EXPECT_EQ(by_name.status(), 200);
  EXPECT_NE(proxy.log().find("CONNECT localhost:" + std::to_string(origin->port())),
            std::string::npos);
}

// A proxy that reads the tunnel request and then answers with `answer`
// forever, one piece every `pause`, until the client goes away.
class HostileProxy {
 public:
  HostileProxy(std::string first, std::string answer, std::chrono::milliseconds pause)
      : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no listening socket");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, first, answer, pause] { serve(first, answer, pause); });
  }
  ~HostileProxy() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  std::uint64_t sent() const { return sent_; }

 private:
  void serve(const std::string& first, const std::string& answer, std::chrono::milliseconds pause) {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char piece[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const auto got = ::recv(client, piece, sizeof piece, 0);
      if (got <= 0) break;
      request.append(piece, static_cast<std::size_t>(got));
    }
    bool open = ::send(client, first.data(), first.size(), MSG_NOSIGNAL) > 0;
    while (open) {
      open = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
      if (open) sent_ += answer.size();
      std::this_thread::sleep_for(pause);
    }
    ::close(client);
  }

  int listener_;
  std::uint16_t port_ = 0;
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

// A connection to an origin that is never reached: only the proxy answers.
VerifiedHTTPSConnection through_hostile(const HostileProxy& proxy, Timeout timeout = TIMEOUT) {
  return VerifiedHTTPSConnection("127.0.0.1", 443, timeout, client_context(), "",
                                 parse_proxy("http://127.0.0.1:" + std::to_string(proxy.port())));
}

TEST(HostileProxy, FloodedAnswer_EndsAtTheHeaderLimit) {
  HostileProxy proxy("HTTP/1.1 200 OK\r\n", "X-Filler: yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\r\n",
                     std::chrono::milliseconds(0));
  auto connection = through_hostile(proxy);
  EXPECT_THROW(connection.request("GET", "/", {}), NetworkError);
}

TEST(HostileProxy, DrippedAnswer_EndsAtTheTimeOut) {
  HostileProxy proxy("HTTP/1.1 200 OK\r\n", "X", std::chrono::milliseconds(50));
  auto connection = through_hostile(proxy, std::chrono::milliseconds(800));
  EXPECT_THROW(connection.request("GET", "/", {}), ProxyUnreachable);
}

// A proxy that takes the tunnel request and hangs up, before its answer or
// in the middle of it, was lost on the way: the proxy, not the origin.
TEST(HostileProxy, HangsUpBeforeItHasAnswered_IsProxyUnreachable) {
  for (const std::string first : {std::string(), std::string("HTTP/1.1 200 Conn")}) {
    SCOPED_TRACE(first);
    HostileProxy proxy(first, "", std::chrono::milliseconds(0));
    auto connection = through_hostile(proxy);
    EXPECT_THROW(connection.request("GET", "/", {}), ProxyUnreachable);
  }
}

TEST(HostileProxy, BytesAfterTheAnswer_AreNotTakenForTheOrigin) {
  HostileProxy proxy("HTTP/1.1 200 Connection established\r\n\r\nHTTP/1.1 200 OK\r\n", "",
                     std::chrono::milliseconds(20));
  auto connection = through_hostile(proxy);
  try {
    connection.request("GET", "/", {});
    ADD_FAILURE() << "connected";
  } catch (const ProxyUnreachable&) {
    ADD_FAILURE() << "taken for an unreachable proxy";
  } catch (const NetworkError& e) {
    EXPECT_NE(std::string(e.what()).find("after its answer"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace pallion::net
