// The HTTP mechanics shared by both connection kinds, against the test
// origin over plain HTTP and over TLS.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "net/beast_exchange.hpp"
#include "net/net_error.hpp"
#include "net/plain_http_connection.hpp"
#include "net/tls_context.hpp"
#include "net/verified_https_connection.hpp"
#include "support/framing_floods.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"

namespace pallion::net {
namespace {

using testbench::Certificates;
using testbench::Fault;
using testbench::Origin;

// Long enough that ordinary cases do not reach it on a slow machine; the time-out cases pass a
// much shorter one.
constexpr Timeout TIMEOUT = std::chrono::seconds(10);

// A fault with a few members set (designated initializers would leave
// earlier members out, which the warnings flag).
template <class Set>
Fault with(Set set) {
  // Starts from the default values, so the callback sets only the members that matter to its case.
  Fault fault;
  set(fault);
  return fault;
}

// The default piece of 7 bytes is smaller than the 13-byte test file, so an ordinary body takes
// more than one read.
std::string read_all(HttpConnection& connection, std::size_t piece = 7) {
  std::string body;
  // A result of 0 means the end of the body, which ends the loop. Only the first got bytes are
  // new; the rest of the buffer is left over from earlier reads.
  std::string buffer(piece, '\0');
  while (std::size_t got = connection.read_some(buffer)) body.append(buffer.data(), got);
  return body;
}

// Runs every case over both transports.
class HttpConnectionTest : public ::testing::TestWithParam<bool> {
 protected:
  HttpConnectionTest() : origin_({.root = folder_.path(), .tls = GetParam()}) {
    // The text is 13 bytes long with its line feed, the number that the lengths, chunk sizes and
    // cut points below are based on.
    std::ofstream(folder_.path() / "file.txt", std::ios::binary) << "hello, world\n";
  }

  std::unique_ptr<HttpConnection> connect(Timeout timeout = TIMEOUT) {
    // The parameter is true for TLS, and the origin was started with the same value, so both ends
    // speak the same protocol. Constructing either connection opens nothing yet; the first request
    // does.
    if (!GetParam())
      return std::make_unique<PlainHttpConnection>("127.0.0.1", origin_.port(), timeout);
    const auto& ca = Certificates::shared().ca_pem;
    return std::make_unique<VerifiedHTTPSConnection>("127.0.0.1", origin_.port(), timeout,
                                                     bundled_context(ca), ca);
  }

  // Must stay above origin_, whose initializer uses this path. It is also destroyed after the
  // origin, so the folder outlives its server.
  TempFolder folder_;
  Origin origin_;
};

TEST_P(HttpConnectionTest, Request_SendsExactlyHostAndGivenHeaders) {
  auto connection = connect();
  // The connection is opened by request() and not before.
  EXPECT_FALSE(connection->is_open());
  connection->request("GET", "/file.txt", {{"X-First", "1"}, {"accept-encoding", "identity"}});
  EXPECT_TRUE(connection->is_open());
  EXPECT_EQ(connection->status(), 200);
  EXPECT_EQ(read_all(*connection), "hello, world\n");

  auto log = origin_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].target, "/file.txt");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "127.0.0.1:" + std::to_string(origin_.port())},
      {"X-First", "1"},
      {"accept-encoding", "identity"}};
  // Compares whole lists, so an extra header, another order or a change of case in a name would
  // fail. Host comes first and is the only header the connection adds by itself.
  EXPECT_EQ(log[0].headers, expected);
}

TEST_P(HttpConnectionTest, Header_LooksUpWithoutCase) {
  origin_.fault("/file.txt", with([](Fault& f) { f.extra_headers = {{"X-Marker", "Value"}}; }));
  auto connection = connect();
  connection->request("GET", "/file.txt", {});
  EXPECT_EQ(connection->header("x-marker"), "Value");
  EXPECT_EQ(connection->header("X-MARKER"), "Value");
  EXPECT_EQ(connection->header("content-length"), "13");
  // A header that is missing gives nullopt, which is not the same as one with an empty value.
  EXPECT_EQ(connection->header("X-Absent"), std::nullopt);
}

TEST_P(HttpConnectionTest, ReadSome_BoundedByBufferAndDoneAtEnd) {
  auto connection = connect();
  connection->request("GET", "/file.txt", {});
  std::string buffer(5, '\0');
  // The first 5 of 13 bytes fill the buffer, and the 8 left are read below. Reading after the end
  // is allowed and gives 0 again.
  EXPECT_EQ(connection->read_some(buffer), 5u);
  EXPECT_EQ(buffer, "hello");
  EXPECT_FALSE(connection->is_done());
  EXPECT_EQ(read_all(*connection), ", world\n");
  EXPECT_TRUE(connection->is_done());
  EXPECT_EQ(connection->read_some(buffer), 0u);
}

TEST_P(HttpConnectionTest, KeepAlive_ReusesOneConnection) {
  auto connection = connect();
  for (int i = 0; i < 3; ++i) {
    connection->request("GET", "/file.txt", {});
    // The body has to be read to its end before the next request, or the stream could not be used
    // again and a new connection would be opened.
    EXPECT_EQ(read_all(*connection), "hello, world\n");
    EXPECT_TRUE(connection->keep_alive());
  }
  EXPECT_EQ(origin_.connections_accepted(), 1);
}

TEST_P(HttpConnectionTest, Reopens_AfterCloseHeaderOrUnfinishedBody) {
  origin_.fault("/file.txt", with([](Fault& f) {
                  f.close_connection = true;
                  // Applies to the first response only, so the second connection is kept and the
                  // case of the unfinished body can be tried on it.
                  f.times = 1;
                }));
  auto connection = connect();
  connection->request("GET", "/file.txt", {});
  // Known as soon as the headers are in, before the body has been read.
  EXPECT_FALSE(connection->keep_alive());
  read_all(*connection);
  connection->request("GET", "/file.txt", {});
  EXPECT_EQ(origin_.connections_accepted(), 2);
  // A body left half read cannot carry the next request on the same stream.
  std::string buffer(2, '\0');
  // Takes 2 of the 13 bytes. The remaining 11 would be read as the start of the next response, so
  // the request after it opens the third connection.
  connection->read_some(buffer);
  connection->request("GET", "/file.txt", {});
  EXPECT_EQ(read_all(*connection), "hello, world\n");
  EXPECT_EQ(origin_.connections_accepted(), 3);
}

// A server may end a connection it kept idle with a 408 in place of the
// answer to the next request: on a kept connection that is the connection
// going away, as if it had closed. On a new connection a 408 is the
// server's answer like any other.
TEST_P(HttpConnectionTest, TimeoutAnswer_OnAKeptConnectionIsItsEnd) {
  const Fault timeout = with([](Fault& f) {
    f.status = 408;
    f.close_connection = true;
    f.times = 1;
  });
  auto connection = connect();
  connection->request("GET", "/file.txt", {});
  read_all(*connection);
  origin_.fault("/file.txt", timeout);
  EXPECT_THROW(connection->request("GET", "/file.txt", {}), NetworkError);
  EXPECT_FALSE(connection->is_open());

  origin_.fault("/file.txt", timeout);
  connection->request("GET", "/file.txt", {});
  EXPECT_EQ(connection->status(), 408);
  EXPECT_EQ(origin_.connections_accepted(), 2);
}

TEST_P(HttpConnectionTest, BodyWithoutLength_EndsWithConnectionAndIsNotKept) {
  // Without a length or chunks, only the closing of the connection marks the end of the body, so
  // the stream cannot serve another request.
  origin_.fault("/file.txt", with([](Fault& f) { f.no_content_length = true; }));
  auto connection = connect();
  connection->request("GET", "/file.txt", {});
  EXPECT_FALSE(connection->keep_alive());
  EXPECT_EQ(read_all(*connection), "hello, world\n");
  EXPECT_TRUE(connection->is_done());
}

TEST_P(HttpConnectionTest, BodyCutShort_IsNetworkError) {
  // The headers promise 13 bytes and the connection ends after 4. Treating that as a normal end
  // would pass off a truncated file as complete.
  origin_.fault("/file.txt", with([](Fault& f) { f.cut_after = 4; }));
  auto connection = connect();
  connection->request("GET", "/file.txt", {});
  std::string buffer(64, '\0');
  EXPECT_THROW(
      {
        while (connection->read_some(buffer) > 0) {
        }
      },
      NetworkError);
  EXPECT_FALSE(connection->is_done());
}

TEST_P(HttpConnectionTest, StalledHead_TimesOut) {
  // The origin waits 5 seconds and the connection gives up after 300 ms, so the failure comes from
  // the client's time-out.
  origin_.fault("/file.txt", with([](Fault& f) { f.stall_seconds = 5; }));
  auto connection = connect(std::chrono::milliseconds(300));
  EXPECT_THROW(connection->request("GET", "/file.txt", {}), NetworkError);
}

TEST_P(HttpConnectionTest, StalledBody_TimesOutPerRead) {
  origin_.fault("/file.txt", with([](Fault& f) { f.drip_seconds = 5; }));
  auto connection = connect(std::chrono::milliseconds(300));
  connection->request("GET", "/file.txt", {});
  std::string buffer(64, '\0');
  // One byte arrives and is returned at once, although the buffer has room for 64. The next is 5
  // seconds away, so the second read runs into the 300 ms limit.
  EXPECT_EQ(connection->read_some(buffer), 1u);
  EXPECT_THROW(connection->read_some(buffer), NetworkError);
}

TEST_P(HttpConnectionTest, ChunkedBody_IsReadThroughItsFraming) {
  origin_.fault("/file.txt", with([](Fault& f) {
                  // Two chunks of 5 and 8 bytes make up the 13-byte text. The chunk extension and
                  // the trailer are framing and must not appear in the body.
                  f.chunked =
                      "5;name=value\r\nhello\r\n8\r\n, world\n\r\n0\r\nX-Trailer: t\r\n\r\n";
                }));
  auto connection = connect();
  connection->request("GET", "/file.txt", {});
  EXPECT_EQ(read_all(*connection), "hello, world\n");
  EXPECT_TRUE(connection->is_done());
}

// Framing that never ends fails at a fixed bound, whichever part of it
// grows: before, each of these grew the read buffer for as long as bytes
// came, and bytes kept coming faster than any time-out.
TEST_P(HttpConnectionTest, EndlessChunkedFraming_FailsAtTheFramingLimit) {
  // Each flood gets a connection of its own, since the failure leaves the previous one unusable.
  for (const testbench::FramingFlood& flood : testbench::framing_floods()) {
    SCOPED_TRACE(flood.name);
    origin_.fault("/file.txt", with([&](Fault& f) {
                    f.chunked = flood.chunked;
                    f.flood = flood.flood;
                  }));
    auto connection = connect();
    connection->request("GET", "/file.txt", {});
    try {
      read_all(*connection, 65536);
      // Reached only if the body ends normally, which would mean that the flood was taken for a
      // finished response.
      ADD_FAILURE() << "an endless body came to an end";
    } catch (const NetworkError& e) {
      // Checks the message as well, because a time-out or a dropped connection is also a
      // NetworkError and would hide a missing limit.
      EXPECT_NE(std::string(e.what()).find("framing exceeds 1048576 bytes"), std::string::npos)
          << e.what();
    }
  }
}

// A declared length lets the body go from the socket into the caller's
// buffer, a whole piece at a time, never more than the buffer holds.
TEST_P(HttpConnectionTest, ReadSome_FillsWholePiecesStraightFromTheStream) {
  // 4194304 bytes, exactly 16 pieces of 262144, so the file is far larger than one read.
  const std::size_t size = 4u << 20;
  std::ofstream(folder_.path() / "big.bin", std::ios::binary) << std::string(size, 'b');
  auto connection = connect();
  connection->request("GET", "/big.bin", {});
  std::vector<char> piece(262144);
  std::size_t total = 0, largest = 0;
  while (std::size_t got = connection->read_some(piece)) {
    total += got;
    largest = std::max(largest, got);
  }
  EXPECT_EQ(total, size);
  // At least one read filled the buffer completely. If the body passed through a smaller buffer
  // inside, the largest read would stay below this size.
  EXPECT_EQ(largest, piece.size());
  EXPECT_TRUE(connection->is_done());
}

// The per-read time-out is far off in these cases; only the deadline can
// end them.
TEST_P(HttpConnectionTest, Deadline_EndsAStalledHeadOrADripWithinTheReadTimeout) {
  using std::chrono::steady_clock;
  origin_.fault("/file.txt", with([](Fault& f) {
                  f.stall_seconds = 60;
                  // Used up by the first request; the second half sets a fault of its own.
                  f.times = 1;
                }));
  auto stalled = connect();
  // The deadline is 300 ms away while the time-out is 10 seconds, so only the deadline can end the
  // stalled request in time.
  stalled->set_deadline(steady_clock::now() + std::chrono::milliseconds(300));
  EXPECT_THROW(stalled->request("GET", "/file.txt", {}), NetworkError);

  origin_.fault("/file.txt", with([](Fault& f) { f.drip_seconds = 1; }));
  auto dripping = connect();
  // The bytes come about a second apart, so no single read gets near its 10-second time-out, yet
  // 13 of them take far longer than 1.5 seconds. The deadline has to count across reads.
  dripping->set_deadline(steady_clock::now() + std::chrono::milliseconds(1500));
  dripping->request("GET", "/file.txt", {});
  EXPECT_THROW(read_all(*dripping), NetworkError);
}

TEST_P(HttpConnectionTest, Deadline_PassedFailsBeforeAnyTraffic) {
  auto connection = connect();
  connection->set_deadline(std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
  EXPECT_THROW(connection->request("GET", "/file.txt", {}), NetworkError);
  // The deadline is checked before connecting, so the origin has not seen even an opened
  // connection.
  EXPECT_EQ(origin_.connections_accepted(), 0);
}

TEST_P(HttpConnectionTest, HeadRequest_HasNoBody) {
  auto connection = connect();
  connection->request("HEAD", "/file.txt", {});
  EXPECT_EQ(connection->status(), 200);
  // The response to HEAD may state the file's length but carries no body, so it is complete after
  // the headers. Waiting for 13 bytes would end in a time-out.
  EXPECT_TRUE(connection->is_done());
  std::string buffer(8, '\0');
  EXPECT_EQ(connection->read_some(buffer), 0u);
}

// Runs each case twice and names the runs Plain and Tls, so a failure shows its transport.
INSTANTIATE_TEST_SUITE_P(Transports, HttpConnectionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

TEST(HttpConnection, RefusedConnection_IsNetworkError) {
  std::uint16_t port;
  {
    TempFolder folder;
    Origin closed({.root = folder.path(), .tls = false});
    // The origin is destroyed at the end of the block while its port number is kept, which gives a
    // port that was just in use and now has no listener.
    port = closed.port();
  }
  PlainHttpConnection connection("127.0.0.1", port, TIMEOUT);
  EXPECT_THROW(connection.request("GET", "/", {}), NetworkError);
  EXPECT_FALSE(connection.is_open());
}

TEST(HttpConnection, HostHeader_NamesHostAndPort) {
  TempFolder folder;
  std::ofstream(folder.path() / "f", std::ios::binary) << "x";
  Origin origin({.root = folder.path(), .tls = false});
  // Uses a name and not an address, to show that Host carries the text given by the caller and not
  // the address it resolves to.
  PlainHttpConnection connection("localhost", origin.port(), TIMEOUT);
  connection.request("GET", "/f", {});
  EXPECT_EQ(origin.requests().at(0).headers.at(0),
            std::make_pair(std::string("Host"), "localhost:" + std::to_string(origin.port())));
}

TEST(HostHeader, DefaultPortOmittedIpv6Bracketed) {
  // The arguments are the host, the port and the default port of the scheme. The port is left out
  // only when the last two are equal, so 80 is written when the default is 443.
  EXPECT_EQ(detail::host_header("updates.example", 443, 443), "updates.example");
  EXPECT_EQ(detail::host_header("updates.example", 80, 443), "updates.example:80");
  EXPECT_EQ(detail::host_header("updates.example", 80, 80), "updates.example");
  // An IPv6 address contains colons itself, so the brackets mark where it ends and the port
  // begins. They stay when the port is omitted.
  EXPECT_EQ(detail::host_header("::1", 8443, 443), "[::1]:8443");
  EXPECT_EQ(detail::host_header("::1", 443, 443), "[::1]");
}

}  // namespace
}  // namespace pallion::net
